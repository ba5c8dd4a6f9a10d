#!/bin/bash
# The commands of the built binary on the simulated pager, with no terminal
# (standard input from /dev/null): read to an image equals the memory file,
# write then verify, a changed word makes verify fail, show prints what the
# form's F1 wrote, program keeps the words the form does not own and writes
# what the form's F4 + edits + F1 write, a blank pager is refused, a bad
# profile line is refused before the port is touched, and every whole-memory
# read leaves a backup in the test's own state folder.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR
STATE=$D/state


# --- the form's F1 of some settings, then show -------------------------------
MEM=$D/pager.bin
e2e_start --simulate="$MEM"
e2e_wait_text "Address Identify"
e2e_keys -l 1234567
e2e_wait_at 5 29 "1234567"
e2e_keys C-o Space Space Space # English -> Spanish
e2e_wait_at 11 63 "Spanish"
e2e_keys C-k Space # lockout 30 seconds
e2e_wait_at 12 66 "30 Seconds"
e2e_keys C-n Space # OTA on
e2e_wait_at 15 29 "Enable "
e2e_keys Enter
e2e_keys -l HELLO
e2e_keys Enter
e2e_wait_at 16 29 "HELLO"
e2e_keys F1
e2e_wait_at 20 1 "    Write OK! Press any key to continus"
e2e_keys Enter
e2e_wait_row_blank 20
e2e_keys Escape
e2e_expect_status 0
# A blank pager holds nothing to keep.
[ "$(e2e_backups)" = 0 ] || e2e_fail "the form's F1 left $(e2e_backups) backups of the blank pager, expected none"

e2e_run show --simulate="$MEM" --quiet
e2e_expect_rc 0 "show of the pager"
for line in "address_a = 1234567" "language = Spanish" "lockout = 30 Seconds" "ota = Enable" \
    "greeting = HELLO" "baud_rate = 1200" "unread_alert = Enable" "call_type = Alphanumeric"; do
    grep -qxF "$line" "$D/out" || e2e_fail "show does not print '$line': $(cat "$D/out")"
done
[ "$(wc -l <"$D/out")" = 15 ] || e2e_fail "show printed $(wc -l <"$D/out") lines, one per field expected"
[ ! -s "$D/err" ] || e2e_fail "show wrote to stderr: $(cat "$D/err")"
[ "$(e2e_backups)" = 1 ] || e2e_fail "show of the pager left $(e2e_backups) backups, expected 1 (its own)"
e2e_run show --json --simulate="$MEM"
e2e_expect_rc 0 "show --json"
python3 - "$D/out" <<'PY' || e2e_fail "show --json: $(cat "$D/out")"
import json, sys
j = json.load(open(sys.argv[1]))
assert j["address_a"] == 1234567 and j["language"] == "Spanish" and j["greeting"] == "HELLO", j
assert list(j)[0] == "address_a" and len(j) == 15, list(j)
PY

# --- read -o equals the memory file; its backup too ---------------------------
e2e_run read --simulate="$MEM" -o "$D/image.bin"
e2e_expect_rc 0 "read"
cmp -s "$D/image.bin" "$MEM" || e2e_fail "read -o image differs from the memory file"
[ "$(stat -c %a "$D/image.bin")" = 600 ] || e2e_fail "image mode $(stat -c %a "$D/image.bin")"
grep -qxF "address_a = 1234567" "$D/out" || e2e_fail "read does not print the settings"
[ "$(stat -c %a "$E2E_BACKUPS")" = 700 ] || e2e_fail "backup folder mode $(stat -c %a "$E2E_BACKUPS")"
newest=$(ls -t "$E2E_BACKUPS" | head -1)
[[ $newest == *-A1234567.bin ]] || e2e_fail "backup named '$newest', not by address A"
[ "$(stat -c %a "$E2E_BACKUPS/$newest")" = 600 ] || e2e_fail "backup mode $(stat -c %a "$E2E_BACKUPS/$newest")"
cmp -s "$E2E_BACKUPS/$newest" "$MEM" || e2e_fail "the read's backup differs from the memory"

# --- write then verify; one word changed makes verify give 3 -----------------
OTHER=$D/other.bin
e2e_run write --simulate="$OTHER" "$D/image.bin"
e2e_expect_rc 0 "write to a new pager"
cmp -s "$OTHER" "$D/image.bin" || e2e_fail "write left a memory that differs from the image"
e2e_run verify --simulate="$OTHER" "$D/image.bin"
e2e_expect_rc 0 "verify after write"
e2e_set_word "$OTHER" 100 0x1234
# (no backup here: the write below is to make the one of this memory)
e2e_run verify --no-backup --simulate="$OTHER" "$D/image.bin" --quiet
e2e_expect_rc 3 "verify of a changed word"
grep -q "word 100 holds 0x1234" "$D/err" || e2e_fail "verify does not name the word: $(cat "$D/err")"
[ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "verify's error is not one line: $(cat "$D/err")"

# The backup before a write is what the pager held: write it back to undo.
before=$(e2e_backups)
e2e_run write --simulate="$OTHER" "$D/image.bin"
e2e_expect_rc 0 "write over the changed word"
[ "$(e2e_backups)" = $((before + 1)) ] || e2e_fail "write left no backup"
undo=$(ls -t "$E2E_BACKUPS" | head -1)
[ "$(e2e_word "$E2E_BACKUPS/$undo" 100)" = 0x1234 ] || e2e_fail "the backup before the write lost the old word"
e2e_run write --no-backup --simulate="$OTHER" "$E2E_BACKUPS/$undo"
e2e_expect_rc 0 "write of a backup"
[ "$(e2e_word "$OTHER" 100)" = 0x1234 ] || e2e_fail "writing the backup back did not undo the write"
[ "$(e2e_backups)" = $((before + 1)) ] || e2e_fail "--no-backup still left a backup"

# --- program keeps the unowned words and equals the form's F1 ----------------
# A programmed pager whose words the form does not own hold a pattern.
python3 - "$MEM" "$D/pattern.bin" <<'PY'
import struct, sys
w = list(struct.unpack("<256H", open(sys.argv[1], "rb").read()))
for n in list(range(179, 224)) + list(range(237, 256)):
    w[n] = (0x1357 * n) & 0xFFFF
w[236] = 0xA6A5  # bit 9 (OTA) set, and the pager's other flags
open(sys.argv[2], "wb").write(struct.pack("<256H", *w))
PY
cp "$D/pattern.bin" "$D/by_form.bin"
cp "$D/pattern.bin" "$D/by_program.bin"
before=$(e2e_backups)
e2e_start --simulate="$D/by_form.bin"
e2e_wait_text "Address Identify"
e2e_keys F4
e2e_wait_at 20 1 "   Read OK ! Press any Key to Continus"
e2e_keys Enter
e2e_wait_row_blank 20
e2e_keys -l 2000001
e2e_wait_at 5 29 "2000001"
e2e_keys C-o Space # Spanish -> Portuguese
e2e_wait_at 11 63 "Portuguese"
e2e_keys C-n Space # OTA: Enable -> Disable
e2e_wait_at 15 29 "Disable"
e2e_keys F1
e2e_wait_at 20 1 "    Write OK! Press any key to continus"
e2e_keys Enter
e2e_wait_row_blank 20
e2e_keys Escape
e2e_expect_status 0
[ "$(e2e_backups)" = $((before + 1)) ] || e2e_fail "the form's F4 left no backup"
cmp -s "$E2E_BACKUPS/$(ls -t "$E2E_BACKUPS" | head -1)" "$D/pattern.bin" || e2e_fail "the F4 backup is not what the pager held"

cat >"$D/site.profile" <<'EOF'
# the form's edits above, as a profile
address_a = 2000001
language = Portuguess
ota = Disable
EOF
e2e_run program "$D/site.profile" --simulate="$D/by_program.bin"
e2e_expect_rc 0 "program"
cmp -s "$D/by_program.bin" "$D/by_form.bin" || e2e_fail "program wrote other words than the form's F4 + F1"
python3 - "$D/pattern.bin" "$D/by_program.bin" <<'PY' || e2e_fail "program did not keep the pattern"
import struct, sys
a = struct.unpack("<256H", open(sys.argv[1], "rb").read())
b = struct.unpack("<256H", open(sys.argv[2], "rb").read())
for n in list(range(179, 224)) + list(range(237, 256)):
    assert a[n] == b[n], n
assert b[236] == 0xA4A5, hex(b[236])
PY
grep -q "programmed, address A 2000001" "$D/out" || e2e_fail "program's result line: $(cat "$D/out")"

# --set over the profile; a pager already programmed needs only the words that differ.
e2e_run program "$D/site.profile" --set greeting=BYE --simulate="$D/by_program.bin"
e2e_expect_rc 0 "program --set"
grep -q ", 3 words written" "$D/out" || e2e_fail "a greeting change wrote other than its 3 words: $(cat "$D/out")"

# --- a blank pager without --force; a bad profile line -------------------------
e2e_run program "$D/site.profile" --simulate="$D/blank.bin"
e2e_expect_rc 3 "program of a blank pager"
grep -q "holds no settings" "$D/err" || e2e_fail "blank pager: $(cat "$D/err")"
python3 -c 'import sys; d=open(sys.argv[1],"rb").read(); sys.exit(d != b"\xff"*512)' "$D/blank.bin" ||
    e2e_fail "the refused blank pager was changed"
e2e_run program "$D/site.profile" --force --simulate="$D/blank.bin"
e2e_expect_rc 0 "program --force of a blank pager"
[ "$(e2e_word "$D/blank.bin" 12)" = 0x5AA5 ] || e2e_fail "--force did not program the blank pager"

printf 'address_a = 1234567\nlanguage = Klingon\n' >"$D/bad.profile"
e2e_run program "$D/bad.profile" --simulate="$D/untouched.bin"
e2e_expect_rc 2 "a bad profile line"
grep -qF "$D/bad.profile:2: language: 'Klingon'" "$D/err" || e2e_fail "bad line: $(cat "$D/err")"
[ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "not one line: $(cat "$D/err")"
[ ! -e "$D/untouched.bin" ] || e2e_fail "a bad profile still opened the pager's memory"

# --- where the results go ------------------------------------------------------
# -o on a FIFO, a folder or a device node (a /dev/null twin made here, as
# root) is refused before the port is touched and left as it is; so is an -o
# that is also the trace.
mkfifo "$D/fifo"
mkdir "$D/folder"
mknod "$D/node" c 1 3 2>/dev/null
for o in fifo:-p folder:-d node:-c; do
    name=${o%%:*} kind=${o#*:}
    [ -e "$D/$name" ] || continue
    e2e_run read --simulate="$MEM" -o "$D/$name"
    e2e_expect_rc 2 "read -o $name"
    grep -qF "image file '$D/$name' exists and is not a regular file" "$D/err" ||
        e2e_fail "read -o $name: $(cat "$D/err")"
    test "$kind" "$D/$name" || e2e_fail "read -o $name replaced it: $(ls -l "$D/$name")"
done
e2e_run read --simulate="$MEM" -o "$D/same.out" --trace="$D/same.out"
e2e_expect_rc 2 "-o and --trace on one file"
grep -qF -- "-o and --trace name the same file" "$D/err" || e2e_fail "-o = --trace: $(cat "$D/err")"
[ ! -e "$D/same.out" ] || e2e_fail "-o = --trace still wrote the file"

# A file a command writes is never one it reads or another of its outputs;
# a FIFO as the log is refused at once, not waited on; -o in a missing folder
# is refused before the port is touched.
cp "$D/image.bin" "$D/input.bin"
cp "$MEM" "$D/clash.bin"
printf 'greeting = CLASH\n' >"$D/clash.profile"
mkfifo "$D/log.fifo"
clash() {
    local what=$1 expect=$2
    shift 2
    e2e_run "$@"
    e2e_expect_rc 2 "$what"
    grep -qF -- "$expect" "$D/err" || e2e_fail "$what: $(cat "$D/err")"
    [ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "$what: not one line: $(cat "$D/err")"
}
clash "write, trace = image" "--trace and the image name the same file" \
    write "$D/input.bin" --simulate="$D/clash.bin" --trace="$D/input.bin"
clash "program, log = memory file" "--log and --simulate name the same file" \
    program "$D/clash.profile" --simulate="$D/clash.bin" --log="$D/clash.bin"
clash "program, log = profile" "--log and the profile name the same file" \
    program "$D/clash.profile" --simulate="$D/clash.bin" --log="$D/clash.profile"
clash "program, trace = log" "--trace and --log name the same file" \
    program "$D/clash.profile" --simulate="$D/clash.bin" --log="$D/l.csv" --trace="$D/l.csv"
clash "program, log a FIFO" "exists and is not a regular file" \
    program "$D/clash.profile" --simulate="$D/clash.bin" --log="$D/log.fifo"
clash "read -o in a missing folder" "does not exist; create it" \
    read --simulate="$D/clash.bin" -o "$D/nofolder/x.bin"
cmp -s "$D/input.bin" "$D/image.bin" || e2e_fail "a refused run changed the image"
cmp -s "$D/clash.bin" "$MEM" || e2e_fail "a refused run changed the memory file"
[ "$(cat "$D/clash.profile")" = "greeting = CLASH" ] || e2e_fail "a refused run changed the profile"
[ ! -e "$D/l.csv" ] || e2e_fail "a refused run made its log"

# A blank pager's log line names no address (its blank words are none).
e2e_run program "$D/clash.profile" --simulate="$D/blank-log.bin" --log="$D/blank.csv"
e2e_expect_rc 3 "program of a blank pager with a log"
IFS=, read -r _ index address _ <<<"$(sed -n 2p "$D/blank.csv")"
[ "$index,$address" = "1," ] || e2e_fail "blank pager's log line: $(cat "$D/blank.csv")"

# Results that cannot reach standard output are no success: a full device
# (made here, as root) and a closed stdout.
stdout_case() {
    local what=$1 why=$2
    shift 2
    e2e_exec "$@" </dev/null 2>"$D/err"
    rc=$?
    e2e_expect_rc 1 "$what"
    grep -qF "pagerprog: cannot write the results to standard output: $why" "$D/err" ||
        e2e_fail "$what: $(cat "$D/err")"
}
if mknod "$D/full" c 1 7 2>/dev/null; then
    stdout_case "show into a full device" "No space left on device" show --simulate="$MEM" >"$D/full"
    stdout_case "show --json into a full device" "No space left on device" \
        show "$D/image.bin" --json >"$D/full"
    # Findings of a difference lost on the way are no 3 either: a script
    # would act on what it was never shown.
    cp "$D/image.bin" "$D/differs.bin"
    e2e_set_word "$D/differs.bin" 200 0x0BAD
    stdout_case "diff of two images that differ, into a full device" "No space left on device" \
        diff "$D/image.bin" "$D/differs.bin" >"$D/full"
    stdout_case "verify of an image that differs, into a full device" "No space left on device" \
        verify "$D/differs.bin" --simulate="$MEM" --no-backup >"$D/full"
fi
stdout_case "read with stdout closed" "Bad file descriptor" read --simulate="$MEM" >&-

# The adapter pulled while the words go out: a device error (1), one line.
printf 'language = English\n' >"$D/english.profile"
# write --all: every word goes out, as a pull midway needs.
for cmd in "write $D/image.bin --all" "program $D/english.profile"; do
    cp "$MEM" "$D/pulled.bin"
    # shellcheck disable=SC2086 # the command and its file, split on purpose
    e2e_run $cmd --quiet --simulate="$D/pulled.bin" --sim-fault=unplug-after=100000
    e2e_expect_rc 1 "$cmd, adapter pulled during the write"
    grep -q "^pagerprog: the adapter stopped answering during the write; .*connect it again" "$D/err" ||
        e2e_fail "$cmd, pulled: $(cat "$D/err")"
    [ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "$cmd, pulled: not one line: $(cat "$D/err")"
done

# A profile too large to be one is bad input (2), before the port.
python3 -c 'print("greeting = " + "A" * 100000)' >"$D/huge.profile"
e2e_run program "$D/huge.profile" --simulate="$D/untouched.bin"
e2e_expect_rc 2 "a profile of 100 kB"
grep -qF "is larger than 65536 bytes; a profile holds one key = value line" "$D/err" ||
    e2e_fail "huge profile: $(cat "$D/err")"
[ ! -e "$D/untouched.bin" ] || e2e_fail "a huge profile still opened the pager's memory"

# A memory file of another size is refused as the form refuses it, unchanged.
head -c 100 /dev/zero >"$D/short.bin"
e2e_run read --simulate="$D/short.bin"
e2e_expect_rc 2 "a memory file of 100 bytes"
[ "$(stat -c %s "$D/short.bin")" = 100 ] || e2e_fail "the refused memory file was changed"

# The form with no place for its backups does not start: one line naming the
# folder, the fix and --no-backup, status 1, before the screen.
mv "$STATE" "$D/state.kept"
echo "not a folder" >"$STATE"
e2e_start --simulate="$MEM"
e2e_expect_status 1
e2e_capture -J | grep -qF "pagerprog: no backup: cannot open '$STATE': Not a directory; make it a folder, or set XDG_STATE_HOME to one; the form keeps a copy of the pager before F1 writes it (--no-backup starts it without)" ||
    e2e_fail "no line about the backups folder before the screen"
e2e_capture -J | grep -qF "Address Identify" && e2e_fail "the form started without a place for its copies"

# With --no-backup the form writes without a copy, as asked, and ends 0.
e2e_start --simulate="$D/f1.bin" --no-backup
e2e_wait_text "Address Identify"
e2e_keys -l 1234567
e2e_wait_at 5 29 "1234567"
e2e_keys F1
e2e_wait_at 20 1 "    Write OK! Press any key to continus"
e2e_keys Enter
e2e_wait_row_blank 20
e2e_keys Escape
e2e_expect_status 0
[ "$(e2e_word "$D/f1.bin" 12)" = 0x5AA5 ] || e2e_fail "F1 under --no-backup did not write"

# A command's write never goes on without its backup: status 1, the pager
# as it was, one line naming the fix and --no-backup.
printf 'greeting = NO COPY\n' >"$D/nocopy.profile"
for cmd in "write $D/image.bin" "program $D/nocopy.profile"; do
    cp "$D/pattern.bin" "$D/nocopy.bin"
    # shellcheck disable=SC2086 # the command and its file, split on purpose
    e2e_run $cmd --quiet --simulate="$D/nocopy.bin"
    e2e_expect_rc 1 "$cmd without a place for its backup"
    cmp -s "$D/nocopy.bin" "$D/pattern.bin" || e2e_fail "$cmd without its backup changed the pager"
    grep -qxF "pagerprog: no backup: cannot open '$STATE': Not a directory; make it a folder, or set XDG_STATE_HOME to one; nothing was written (--no-backup writes without a backup)" "$D/err" ||
        e2e_fail "$cmd without its backup: $(cat "$D/err")"
    [ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "$cmd without its backup: not one line: $(cat "$D/err")"
done
rm "$STATE"
mv "$D/state.kept" "$STATE"

# An image that is no pager's (word 12 not the marker) is refused unless
# --force: status 2, the pager untouched.
head -c 512 /dev/urandom >"$D/random.bin"
e2e_set_word "$D/random.bin" 12 0x1234
cp "$D/pattern.bin" "$D/target.bin"
e2e_run write --simulate="$D/target.bin" "$D/random.bin"
e2e_expect_rc 2 "write of an image that is no pager's"
grep -qxF "pagerprog: $D/random.bin is no pager image: word 12 holds 0x1234, not the marker 0x5AA5; give --force to write it anyway" "$D/err" ||
    e2e_fail "no pager image: $(cat "$D/err")"
cmp -s "$D/target.bin" "$D/pattern.bin" || e2e_fail "a refused image changed the pager"
e2e_run write --force --simulate="$D/target.bin" "$D/random.bin"
e2e_expect_rc 0 "write --force of an image that is no pager's"
cmp -s "$D/target.bin" "$D/random.bin" || e2e_fail "--force did not write the image"
grep -q "^pagerprog: what the pager held is kept in $E2E_BACKUPS/.*-A1234567\.bin" "$D/err" ||
    e2e_fail "write does not name its backup: $(cat "$D/err")"

# Reads of a pager that did not change leave one backup, not one each.
before=$(e2e_backups)
for _ in 1 2 3; do
    e2e_run show --simulate="$D/by_program.bin"
    e2e_expect_rc 0 "show of an unchanged pager"
done
[ "$(e2e_backups)" = $((before + 1)) ] || e2e_fail "three reads of one pager left $(($(e2e_backups) - before)) backups"

echo "commands OK"
