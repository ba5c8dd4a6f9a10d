#!/bin/bash
# A memory that answers told from one that does not: with no pager on the
# adapter, or its memory's CS not wired, DO floats high and every word reads
# 0xFFFF, as a blank memory's would. The commands see that no memory drove
# the dummy 0 of a READ and refuse, status 1, writing nothing; a blank memory
# that answers keeps its own line and status 3. Each command names the
# adapter it used, once, unless --quiet.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR
NO_MEMORY="pagerprog: no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins"


python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff" * 512)' "$D/blank.bin"
# A memory of words no command would write by chance, and a pager image
# (its word 12 the marker 0x5AA5) to write.
python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes(range(256)) * 2)' "$D/held.bin"
python3 -c 'import sys; b = bytearray(range(256)) * 2; b[24:26] = b"\xa5\x5a"; open(sys.argv[1], "wb").write(b)' "$D/image.bin"
printf 'language = English\n' >"$D/english.profile"

# --- no memory on the bus: every command, both faults ----------------------
for fault in no-pager cs-unwired; do
    for cmd in "write $D/image.bin" "verify $D/blank.bin" read show \
        "program $D/english.profile --force" "verify $D/english.profile" \
        "diff $D/held.bin" dump "program $D/english.profile --dry-run --force"; do
        cp "$D/held.bin" "$D/mem.bin"
        before=$(e2e_backups)
        # shellcheck disable=SC2086 # the command and its file, split on purpose
        e2e_run $cmd --quiet --simulate="$D/mem.bin" --sim-fault=$fault
        [ "$rc" = 1 ] || e2e_fail "$cmd, $fault: status $rc, expected 1; $(cat "$D/err")"
        [ "$(cat "$D/err")" = "$NO_MEMORY" ] || e2e_fail "$cmd, $fault: stderr '$(cat "$D/err")'"
        [ ! -s "$D/out" ] || e2e_fail "$cmd, $fault: printed '$(cat "$D/out")'"
        cmp -s "$D/mem.bin" "$D/held.bin" || e2e_fail "$cmd, $fault: the memory was changed"
        [ "$(e2e_backups)" = "$before" ] || e2e_fail "$cmd, $fault: a backup of a floating bus was kept"
    done
done
# read -o saves no image of a floating bus.
cp "$D/held.bin" "$D/mem.bin"
e2e_run read -o "$D/read.bin" --quiet --simulate="$D/mem.bin" --sim-fault=cs-unwired
[ "$rc" = 1 ] || e2e_fail "read -o, cs-unwired: status $rc"
[ ! -e "$D/read.bin" ] || e2e_fail "read -o saved an image of a floating bus"

# --- a blank memory answers: status 3 and its own line ---------------------
cp "$D/blank.bin" "$D/mem.bin"
for cmd in read show "verify $D/english.profile"; do
    # shellcheck disable=SC2086
    e2e_run $cmd --quiet --simulate="$D/mem.bin"
    [ "$rc" = 3 ] || e2e_fail "$cmd of a blank memory: status $rc, expected 3; $(cat "$D/err")"
    grep -qF "the pager's memory holds no settings (word 12 is 0xFFFF, not 0x5AA5)" "$D/err" ||
        e2e_fail "$cmd of a blank memory: $(cat "$D/err")"
    ! grep -qF "no memory answered" "$D/err" || e2e_fail "$cmd: a blank memory taken for none"
done
e2e_run write "$D/image.bin" --quiet --simulate="$D/mem.bin"
[ "$rc" = 0 ] || e2e_fail "write to a blank memory: status $rc; $(cat "$D/err")"
cmp -s "$D/mem.bin" "$D/image.bin" || e2e_fail "write to a blank memory did not store the image"

# --- the adapter named, once, unless --quiet -------------------------------
cp "$D/held.bin" "$D/mem.bin"
e2e_run verify "$D/held.bin" --simulate="$D/mem.bin" --sim-base=0x278
[ "$rc" = 0 ] || e2e_fail "verify: status $rc; $(cat "$D/err")"
[ "$(cat "$D/err")" = "pagerprog: adapter: simulated at 0x278, memory file $D/mem.bin" ] ||
    e2e_fail "verify names its adapter as '$(cat "$D/err")'"
e2e_run write "$D/image.bin" --simulate
[ "$(grep -c '^pagerprog: adapter: simulated at 0x378, memory not kept$' "$D/err")" = 1 ] ||
    e2e_fail "write to a memory in no file: $(cat "$D/err")"
e2e_run verify "$D/held.bin" --simulate="$D/mem.bin" --quiet --no-backup
[ ! -s "$D/err" ] || e2e_fail "--quiet still named the adapter: $(cat "$D/err")"
# No adapter found: no adapter named, only the line that says so.
e2e_run read --simulate="$D/mem.bin" --sim-fault=no-adapter
[ "$rc" = 1 ] && [ "$(wc -l <"$D/err")" = 1 ] && ! grep -q 'adapter: ' "$D/err" ||
    e2e_fail "no adapter: status $rc, '$(cat "$D/err")'"
echo "PASS"
