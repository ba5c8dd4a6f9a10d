# What the tests of the Windows program on a stand-in vendor library share
# (test_ch341a_library.sh, test_ftdi_library.sh; sourced): the program beside
# the stand-in DLL under wine, the Linux program on the adapter's emulator,
# and the checks that hold the two alike. Set before sourcing:
#   EXE DLL LINUX   the Windows program, the stand-in, the Linux program
#   EMU             the Linux emulator of the adapter
#   DLL_NAME        the library's name as the program loads it
#   STANDIN         the stand-in's variables' prefix (PAGERPROG_CH341)
#   NODE            the library's name for the device ("CH341 device 0")
# Then `$D` is the test's folder (the current one), app/ the program beside
# the stand-in, bare/ the program alone.
if [ ! -x "$LINUX" ] || [ ! -x "$EMU" ]; then
    echo "SKIP: no Linux program and emulator at $LINUX, $EMU (build build/ first)"
    exit 77
fi
D=$(mktemp -d "${TMPDIR:-/tmp}/pagerprog-winlib.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$D"' EXIT
cd "$D" || exit 1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
mkdir app bare
cp "$EXE" app/pagerprog.exe
cp "$DLL" "app/$DLL_NAME"
cp "$EXE" bare/pagerprog.exe
stat_of() { awk -v k="$2" '$1 == k {print $2}' "$1"; }

# win NAME ARGS...: the Windows program beside the stand-in, its memory
# NAME.mem, stats NAME.stats, output NAME.out/.err, status NAME.rc; the
# stand-in's faults from FAULT (VARIABLE=VALUE, the prefix's own).
win() {
    local name=$1
    shift
    env XDG_STATE_HOME="Z:$D/win-state" XDG_CONFIG_HOME="Z:$D/config" WINEDEBUG=-all \
        "${STANDIN}_MEMORY=Z:$D/$name.mem" "${STANDIN}_STATS=Z:$D/$name.stats" \
        ${FAULT:-} /usr/lib/wine/wine64 "${WIN_EXE:-app/pagerprog.exe}" "$@" \
        </dev/null >"$name.out" 2>"$name.err"
    echo $? >"$name.rc"
}
# lin NAME EMU_ARGS... -- ARGS...: the Linux program on the emulated adapter.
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
    local norm="s| at $NODE| at NODE|g; s| at /dev/bus/usb/[0-9]*/[0-9]*| at NODE|g;"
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

# expect NAME STATUS TEXT: the run's one line and status.
expect() {
    [ "$(cat "$1.rc")" = "$2" ] || fail "$1: status $(cat "$1.rc"), expected $2: $(cat "$1.err")"
    [ "$(grep -c '^pagerprog: ' "$1.err")" = 1 ] || fail "$1: not one line: $(cat "$1.err")"
    grep -qF -- "$3" "$1.err" || fail "$1: '$(cat "$1.err")' does not say '$3'"
    echo "$1: status $2, $(grep '^pagerprog: ' "$1.err")"
}

# pulled_cleanly NAME IMAGE START: NAME's write of IMAGE onto START stopped
# with a clean prefix (the image's first words, START's after them, some of
# each) and kept a backup of START; prints the words stored.
pulled_cleanly() {
    local k backup
    k=$(python3 -c '
import sys
got, new, old = (open(p, "rb").read() for p in sys.argv[1:])
k = 0
while k < 256 and got[2 * k:2 * k + 2] == new[2 * k:2 * k + 2]:
    k += 1
sys.exit("not a clean prefix") if got[2 * k:] != old[2 * k:] else print(k)
' "$1.mem" "$2" "$3") || fail "the pulled write is not a clean prefix"
    [ "$k" -gt 0 ] && [ "$k" -lt 256 ] || fail "$k words stored although the adapter was pulled"
    backup=$(find win-state -type f | head -1)
    [ -n "$backup" ] || fail "the pulled write kept no backup"
    cmp -s "$backup" "$3" || fail "the backup $backup does not hold the memory before the write"
    echo "pulled write: $k words stored, backup ${backup##*/}; $(tail -1 "$1.err")"
}

# commands_as_on_linux ADAPTER_OPTION: program, read, a write of one word,
# verify (equal and not) and a write of every word onto a blank pager leave
# the same memories, lines and statuses on both, with no more exchanges on
# Windows; leaves w-write.mem, the memory the write left, and changed.bin.
commands_as_on_linux() {
    local A=$1
    printf 'address_a = 1234567\naddress_b = 1765432\nlanguage = Cyrillic\ngreeting = HELLO\n' \
        >site.profile
    win w-prog program site.profile --force "$A"
    lin l-prog -- program site.profile --force "$A"
    same w-prog l-prog "program"
    [ "$(cat w-prog.rc)" = 0 ] || fail "program: $(cat w-prog.err)"

    cp w-prog.mem w-read.mem
    cp l-prog.mem l-read.mem
    win w-read read "$A" -o "Z:$D/w-image.bin"
    lin l-read -- read "$A" -o "$D/l-image.bin"
    same w-read l-read "read"
    cmp -s w-image.bin w-read.mem || fail "read: the image is not the memory"
    cmp -s w-image.bin l-image.bin || fail "read: the images differ"

    cp w-image.bin changed.bin
    python3 - changed.bin <<'PY'
import sys
p = sys.argv[1]
b = bytearray(open(p, "rb").read())
b[6:8] = (0x0BEE).to_bytes(2, "little")  # word 3, part of address B
open(p, "wb").write(b)
PY
    cp w-read.mem w-write.mem
    cp l-read.mem l-write.mem
    win w-write write "Z:$D/changed.bin" "$A"
    lin l-write -- write "$D/changed.bin" "$A"
    same w-write l-write "write (one word)"
    cmp -s w-write.mem changed.bin || fail "write did not store the image"

    local v
    for v in changed.bin:0 w-image.bin:3; do
        cp w-write.mem w-verify.mem
        cp l-write.mem l-verify.mem
        win w-verify verify "Z:$D/${v%:*}" "$A"
        lin l-verify -- verify "$D/${v%:*}" "$A"
        same w-verify l-verify "verify ${v%:*}"
        [ "$(cat w-verify.rc)" = "${v#*:}" ] || fail "verify ${v%:*}: status $(cat w-verify.rc)"
    done

    # A write of every word onto a blank pager: one exchange a word, as on Linux.
    python3 -c 'open("w-all.mem","wb").write(b"\xff"*512); open("l-all.mem","wb").write(b"\xff"*512)'
    win w-all write "Z:$D/changed.bin" --all "$A"
    lin l-all -- write "$D/changed.bin" --all "$A"
    same w-all l-all "write --all (256 words)"
    [ "$(stat_of w-all.stats write_cycles)" = 256 ] || fail "write --all: not 256 write cycles"
    [ "$(stat_of w-all.stats violations)" = 0 ] || fail "write --all broke AC limits"
    [ "$(stat_of w-all.stats write_enabled)" = 0 ] || fail "write --all left the memory write-enabled"
}
