#!/bin/bash
# The Windows program's CH341A through WCH's library as it loads it: a
# stand-in CH341DLLA64.DLL beside the .exe (the simulated 93C66 behind the
# chip's UIO stream) under wine, held to the Linux program on the CH341A
# emulator (libusb): program, read, write and verify leave the same memory,
# print the same lines and make no more exchanges (a word an exchange); the default search and
# probe find the programmer; the programmer pulled mid-write leaves a clean
# prefix, status 1, one line and the backup; no library, no device, a device
# in use and no pager are one line each with Linux's statuses.
#   test_ch341a_library.sh WINDOWS_EXE STANDIN_DLL LINUX_PROGRAM
set -u
EXE=${1:?usage: test_ch341a_library.sh WINDOWS_EXE STANDIN_DLL LINUX_PROGRAM}
DLL=${2:?}
LINUX=${3:?}
EMU=$(dirname "$LINUX")/tests/ch341a_emu
if [ ! -x "$LINUX" ] || [ ! -x "$EMU" ]; then
    echo "SKIP: no Linux program and CH341A emulator at $LINUX, $EMU (build build/ first)"
    exit 77
fi
D=$(mktemp -d "${TMPDIR:-/tmp}/pagerprog-winch341.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$D"' EXIT
cd "$D" || exit 1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
mkdir app bare
cp "$EXE" app/pagerprog.exe
cp "$DLL" app/CH341DLLA64.DLL
cp "$EXE" bare/pagerprog.exe
stat_of() { awk -v k="$2" '$1 == k {print $2}' "$1"; }

# win NAME ARGS...: the Windows program beside the stand-in, its memory
# NAME.mem, stats NAME.stats, output NAME.out/.err, status NAME.rc; the
# stand-in's faults from CH341_* variables of the caller.
win() {
    local name=$1
    shift
    env XDG_STATE_HOME="Z:$D/win-state" XDG_CONFIG_HOME="Z:$D/config" WINEDEBUG=-all \
        PAGERPROG_CH341_MEMORY="Z:$D/$name.mem" PAGERPROG_CH341_STATS="Z:$D/$name.stats" \
        ${CH341_ENV:-} /usr/lib/wine/wine64 "${WIN_EXE:-app/pagerprog.exe}" "$@" \
        </dev/null >"$name.out" 2>"$name.err"
    echo $? >"$name.rc"
}
# lin NAME EMU_ARGS... -- ARGS...: the Linux program on the emulated CH341A.
lin() {
    local name=$1
    shift
    local emu_args=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        emu_args+=("$1")
        shift
    done
    shift
    env XDG_STATE_HOME="$D/lin-state" XDG_CONFIG_HOME="$D/config" \
        "$EMU" --memory="$D/$name.mem" --stats="$D/$name.stats" "${emu_args[@]}" -- \
        "$LINUX" "$@" </dev/null >"$name.out" 2>"$name.err"
    echo $? >"$name.rc"
}
# same W L WHAT: both runs ended alike, with the same memory, lines (the
# device's name aside) and exchanges.
same() {
    local w=$1 l=$2 what=$3
    [ "$(cat "$w.rc")" = "$(cat "$l.rc")" ] ||
        fail "$what: status $(cat "$w.rc") on Windows, $(cat "$l.rc") on Linux: $(cat "$w.err")"
    cmp -s "$w.mem" "$l.mem" || fail "$what: the memories differ"
    local norm='s| at CH341 device 0| at NODE|g; s| at /dev/bus/usb/[0-9]*/[0-9]*| at NODE|g;'
    norm+='s|Z:[^ ]*[\\/]||g; s|/[^ ]*/||g'
    norm+='; s|[0-9]{8}-[0-9]{6}Z|TIME|g; s|[wl]-image|image|g'
    diff <(sed -E "$norm" "$w.out") <(sed -E "$norm" "$l.out") >/dev/null ||
        fail "$what: stdout differs: $(diff <(sed -E "$norm" "$w.out") <(sed -E "$norm" "$l.out"))"
    diff <(sed -E "$norm" "$w.err") <(sed -E "$norm" "$l.err") >/dev/null ||
        fail "$what: stderr differs: $(diff <(sed -E "$norm" "$w.err") <(sed -E "$norm" "$l.err"))"
    local we le
    we=$(stat_of "$w.stats" out_transfers)
    le=$(stat_of "$l.stats" out_transfers)
    printf '%-28s status %s, %4s calls on Windows, %4s exchanges on Linux\n' "$what" \
        "$(cat "$w.rc")" "$we" "$le"
    # Linux's chip follows the wall clock (a slow host's poll runs longer);
    # the stand-in's, the stream's own: never more exchanges than there.
    [ "$we" -le "$le" ] || fail "$what: $we calls of the library, $le exchanges on Linux"
}

printf 'address_a = 1234567\naddress_b = 1765432\nlanguage = Cyrillic\ngreeting = HELLO\n' \
    >site.profile

# --- program, read, write, verify: as on Linux -------------------------------
win w-prog program site.profile --force --adapter=ch341a
lin l-prog -- program site.profile --force --adapter=ch341a
same w-prog l-prog "program"
[ "$(cat w-prog.rc)" = 0 ] || fail "program: $(cat w-prog.err)"

cp w-prog.mem w-read.mem
cp l-prog.mem l-read.mem
win w-read read --adapter=ch341a -o "Z:$D/w-image.bin"
lin l-read -- read --adapter=ch341a -o "$D/l-image.bin"
same w-read l-read "read"
cmp -s w-image.bin w-read.mem || fail "read: the image is not the memory"
cmp -s w-image.bin l-image.bin || fail "read: the images differ"

cp w-image.bin changed.bin
python3 - changed.bin <<'EOF'
import sys
p = sys.argv[1]
b = bytearray(open(p, "rb").read())
b[6:8] = (0x0BEE).to_bytes(2, "little")  # word 3, part of address B
open(p, "wb").write(b)
EOF
cp w-read.mem w-write.mem
cp l-read.mem l-write.mem
win w-write write "Z:$D/changed.bin" --adapter=ch341a
lin l-write -- write "$D/changed.bin" --adapter=ch341a
same w-write l-write "write (one word)"
cmp -s w-write.mem changed.bin || fail "write did not store the image"

for v in changed.bin:0 w-image.bin:3; do
    cp w-write.mem w-verify.mem
    cp l-write.mem l-verify.mem
    win w-verify verify "Z:$D/${v%:*}" --adapter=ch341a
    lin l-verify -- verify "$D/${v%:*}" --adapter=ch341a
    same w-verify l-verify "verify ${v%:*}"
    [ "$(cat w-verify.rc)" = "${v#*:}" ] || fail "verify ${v%:*}: status $(cat w-verify.rc)"
done

# A write of every word onto a blank pager: one exchange a word, as on Linux.
python3 -c 'open("w-all.mem","wb").write(b"\xff"*512); open("l-all.mem","wb").write(b"\xff"*512)'
win w-all write "Z:$D/changed.bin" --all --adapter=ch341a
lin l-all -- write "$D/changed.bin" --all --adapter=ch341a
same w-all l-all "write --all (256 words)"
[ "$(stat_of w-all.stats write_cycles)" = 256 ] || fail "write --all: not 256 write cycles"
[ "$(stat_of w-all.stats violations)" = 0 ] || fail "write --all broke AC limits"
[ "$(stat_of w-all.stats write_enabled)" = 0 ] || fail "write --all left the memory write-enabled"

# --- the default search and probe --------------------------------------------
cp w-write.mem w-search.mem
win w-search read
[ "$(cat w-search.rc)" = 0 ] || fail "read with no adapter named: $(cat w-search.err)"
grep -qF "adapter: CH341A 1a86:5512 at CH341 device 0" w-search.err ||
    fail "the search does not name the CH341A: $(cat w-search.err)"
cmp -s w-search.mem w-write.mem || fail "a read changed the memory"
cp w-write.mem w-probe.mem
win w-probe probe
[ "$(cat w-probe.rc)" = 0 ] || fail "probe with no adapter named: $(cat w-probe.err)"
grep -qxF "adapter: ok, CH341A 1a86:5512 at CH341 device 0" w-probe.out ||
    fail "probe does not find the CH341A: $(cat w-probe.out)"
grep -qxF "pager address: A 1234567" w-probe.out || fail "probe: $(cat w-probe.out)"

# --- pulled out mid-write: a clean prefix, status 1, one line, the backup kept
# A pager blank but for its last word (a blank one has nothing to keep).
python3 -c 'open("start.mem","wb").write(b"\xff"*510 + b"\x01\x00")'
cp start.mem w-pull.mem
rm -rf win-state
CH341_ENV="PAGERPROG_CH341_UNPLUG_AFTER=150" win w-pull write "Z:$D/changed.bin" --adapter=ch341a
[ "$(cat w-pull.rc)" = 1 ] || fail "pulled write: status $(cat w-pull.rc): $(cat w-pull.err)"
[ "$(grep -c 'pagerprog: the CH341A 1a86:5512 stopped answering (unplugged?); plug it in again and repeat the operation' w-pull.err)" = 1 ] ||
    fail "pulled write: not one line saying the programmer stopped answering: $(cat w-pull.err)"
# words 0..k-1 of the image, the pager's own after them
k=$(python3 -c '
import sys
got, new, old = (open(p, "rb").read() for p in sys.argv[1:])
k = 0
while k < 256 and got[2 * k:2 * k + 2] == new[2 * k:2 * k + 2]:
    k += 1
sys.exit("not a clean prefix") if got[2 * k:] != old[2 * k:] else print(k)
' w-pull.mem changed.bin start.mem) || fail "the pulled write is not a clean prefix"
[ "$k" -gt 0 ] && [ "$k" -lt 256 ] || fail "$k words stored although the programmer was pulled"
backup=$(find win-state -type f | head -1)
[ -n "$backup" ] || fail "the pulled write kept no backup"
cmp -s "$backup" start.mem ||
    fail "the backup $backup does not hold the memory before the write"
echo "pulled write: $k words stored, backup ${backup##*/}; $(tail -1 w-pull.err)"

# --- one line each, Linux's status -------------------------------------------
# expect NAME STATUS TEXT: the last run's one line and status.
expect() {
    [ "$(cat "$1.rc")" = "$2" ] || fail "$1: status $(cat "$1.rc"), expected $2: $(cat "$1.err")"
    [ "$(grep -c '^pagerprog: ' "$1.err")" = 1 ] || fail "$1: not one line: $(cat "$1.err")"
    grep -qF -- "$3" "$1.err" || fail "$1: '$(cat "$1.err")' does not say '$3'"
    echo "$1: status $2, $(grep '^pagerprog: ' "$1.err")"
}
WIN_EXE=bare/pagerprog.exe win w-nolib read --adapter=ch341a
expect w-nolib 1 "CH341A adapters on Windows need WCH's CH341PAR driver (CH341DLLA64.DLL), which is not installed; install CH341PAR"
CH341_ENV=PAGERPROG_CH341_NO_DEVICE=1 win w-nodev read --adapter=ch341a
lin l-nodev --no-device -- read --adapter=ch341a
expect w-nodev "$(cat l-nodev.rc)" "$(grep '^pagerprog: ' l-nodev.err)"
CH341_ENV=PAGERPROG_CH341_IN_USE=1 win w-inuse read --adapter=ch341a
expect w-inuse 1 "the CH341A programmer 1a86:5512 at CH341 device 0 is in use by another program; end that program and try again"
cp w-write.mem w-nopager.mem
cp w-write.mem l-nopager.mem
CH341_ENV=PAGERPROG_CH341_NO_PAGER=1 win w-nopager read --adapter=ch341a
lin l-nopager --no-pager -- read --adapter=ch341a
sed -i 's|at /dev/bus/usb/[0-9]*/[0-9]*|at CH341 device 0|g' l-nopager.err
expect w-nopager "$(cat l-nopager.rc)" "$(grep '^pagerprog: ' l-nopager.err)"
echo PASS
