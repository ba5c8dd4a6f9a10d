#!/usr/bin/env bash
# The built binary's files on an unlucky file system of the test's own
# (faultfs, a FUSE pass-through of a scratch folder):
# - a memory file whose lock fails for another reason than another run
#   holding it (ENOLCK, as on NFS without a lock daemon) is refused with
#   that reason, not "in use by another pagerprog";
# - a signal in the middle of F4: the trace's write stalls in the middle of
#   the read, the signal comes while it stalls, then the write goes on: the
#   read stops at the next word, every line idle, status 128 + signal, one
#   line saying how far it got, and the trace (sigrok) holds exactly the
#   READs of those words, with CS, SK, DI and the upper lines low at its end.
#   bash test_file_faults.sh PAGERPROG FAULTFS
set -u
if [ ! -w /dev/fuse ]; then
    echo "SKIP: no /dev/fuse"
    exit 77
fi
. "$(dirname "$0")/../e2e/lib.sh"
here=$(cd "$(dirname "$0")/../e2e" && pwd)
e2e_init "$1"
FAULTFS=$2
d=$E2E_DIR
FS_PID=
fs_stop() {
    if [ -n "$FS_PID" ]; then
        kill "$FS_PID" 2>/dev/null
        wait "$FS_PID" 2>/dev/null
        FS_PID=
    fi
    fusermount3 -u -z -q "$d/mnt" 2>/dev/null || true
}
trap 'fs_stop; e2e_cleanup' EXIT
fs_start() { # faultfs options after the mount point
    fs_stop
    rm -rf "$d/back" && mkdir -p "$d/back" "$d/mnt"
    "$FAULTFS" "$d/mnt" --backing="$d/back" "$@" >"$d/faultfs.log" 2>&1 &
    FS_PID=$!
    e2e_poll "faultfs to mount" mountpoint -q "$d/mnt"
}
has_joined() { e2e_capture -J | grep -qF -- "$1"; }
: >"$d/empty"

# 1. ENOLCK on the memory file's lock.
fs_start --flock-error=ENOLCK
head -c 512 /dev/zero | tr '\0' '\377' >"$d/back/pager.mem"
out=$(timeout 20 script -qec "$(printf '%q ' "$E2E_BIN" --simulate="$d/mnt/pager.mem")" \
    "$d/typescript" <"$d/empty" | tr -d '\r')
grep -qF "cannot lock memory file '$d/mnt/pager.mem': No locks available" <<<"$out" ||
    e2e_fail "ENOLCK: $out"
grep -q "in use" <<<"$out" && e2e_fail "ENOLCK reported as another run: $out"

# 2. A signal in the middle of F4. First a pager image to read (a full F1).
mem=$d/pager.mem
e2e_start --simulate="$mem"
e2e_wait_text "F6-Value Dec"
e2e_keys F1
e2e_wait_text "Write OK! Press any key to continus"
e2e_keys Enter Escape
e2e_expect_status 0
# Detection and the form take a few kilobytes of trace; 256 READs take some
# hundreds: the write past 64 KiB comes in the middle of the read.
fs_start --hold-writes-after=65536 --release="$d/release"
vcd=$d/mnt/bus.vcd
e2e_start --simulate="$mem" --trace="$vcd"
e2e_wait_text "F6-Value Dec"
pid=$(e2e_pid) || exit 1
e2e_keys F4
e2e_poll "the trace's write to stall" test -e "$d/release.held"
kill -TERM "$pid"
touch "$d/release"
e2e_expect_status 143
e2e_expect_terminal_restored
e2e_lacks_text "Read OK" || e2e_fail "the stopped read was reported done"
e2e_poll "the line saying how far the read got" has_joined "pagerprog: pager read stopped after word"
k=$(e2e_capture -J | sed -n 's/.*pager read stopped after word \([0-9]*\) of 256: nothing read was taken; read it again.*/\1/p')
[ -n "$k" ] && [ "$k" -gt 0 ] && [ "$k" -lt 256 ] || e2e_fail "not stopped in the middle: '$k'"
dec=$(sigrok-cli -i "$vcd" -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx \
    -A microwire=warnings,eeprom93xx 2>&1) || e2e_fail "sigrok-cli failed: $dec"
ops=$(grep -E '^eeprom93xx-1: (Read word|Write word|Write enable|Write disable)$' <<<"$dec" |
    uniq -c | awk '{$1=$1; print}' | tr '\n' '|')
[ "$ops" = "$k eeprom93xx-1: Read word|" ] || e2e_fail "the trace decodes to $ops ($k words read)"
levels=$(python3 "$here/vcd_end.py" "$vcd" CS SK DI UPPER4 UPPER5 UPPER6 UPPER7 | tr '\n' ' ')
[ "$levels" = "CS=0 SK=0 DI=0 UPPER4=0 UPPER5=0 UPPER6=0 UPPER7=0 " ] ||
    e2e_fail "lines at the end of the trace: $levels"
echo "ok"
