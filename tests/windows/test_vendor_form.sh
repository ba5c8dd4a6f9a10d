#!/bin/bash
# The form's F1 and F4 on a USB adapter under wine, through the stand-in of
# its vendor's library beside the .exe, and on Linux on the adapter's
# emulator, each in a tmux pane: the same keys (four settings, F1, F4, Esc)
# leave the same memory, 256 write cycles, no AC limit broken, the memory
# write-disabled, and no more exchanges on Windows than on Linux (a word an
# exchange; on the FTDI adapter each FT_Write answered by one FT_Read).
#   test_vendor_form.sh ch341a|ftdi WINDOWS_EXE STANDIN_DLL LINUX_PROGRAM
set -u
KIND=${1:?usage: test_vendor_form.sh ch341a|ftdi WINDOWS_EXE STANDIN_DLL LINUX_PROGRAM}
EXE=${2:?}
DLL=${3:?}
LINUX=${4:?}
case $KIND in
ch341a) DLL_NAME=CH341DLLA64.DLL STANDIN=PAGERPROG_CH341 NAME=CH341A ;;
ftdi) DLL_NAME=FTD2XX.DLL STANDIN=PAGERPROG_FTDI NAME=FTDI ;;
*) echo "test_vendor_form.sh: no stand-in for '$KIND'" >&2; exit 2 ;;
esac
EMU=$(dirname "$LINUX")/tests/${KIND}_emu
[ -x "$LINUX" ] && [ -x "$EMU" ] || { echo "SKIP: no Linux program and emulator at $LINUX"; exit 77; }
command -v tmux >/dev/null || { echo "SKIP: no tmux"; exit 77; }
D=$(mktemp -d "${TMPDIR:-/tmp}/pagerprog-winform.XXXXXX")
TIMEOUT=${E2E_TIMEOUT:-60}
cleanup() {
    for s in linux windows; do tmux -S "$D/$s.sock" kill-server 2>/dev/null; done
    [ -n "${KEEP:-}" ] || rm -rf "$D"
}
trap cleanup EXIT
t() { local s=$1; shift; tmux -S "$D/$s.sock" "$@"; }
pane() { t "$1" capture-pane -p -t f; }
fail() {
    echo "FAIL: $*" >&2
    for s in linux windows; do echo "--- $s ---" >&2; pane $s >&2; done
    exit 1
}
stat_of() { awk -v k="$2" '$1 == k {print $2}' "$1"; }
mkdir -p "$D/windows/app" "$D/linux"
cp "$EXE" "$D/windows/app/pagerprog.exe"
cp "$DLL" "$D/windows/app/$DLL_NAME"
for s in linux windows; do
    python3 -c 'import sys; open(sys.argv[1],"wb").write(b"\xff"*512)' "$D/$s/pager.mem"
done
cat >"$D/linux/run.sh" <<RUN
cd "$D/linux" || exit 1
env HOME="$D/linux" XDG_STATE_HOME="$D/linux/state" XDG_CONFIG_HOME="$D/linux/config" \
    TERM=tmux-256color LANG=C.UTF-8 "$EMU" --memory=pager.mem --stats=stats -- \
    "$LINUX" --adapter=$KIND
echo \$? >rc.tmp && mv rc.tmp rc
exec sleep infinity
RUN
cat >"$D/windows/run.sh" <<RUN
cd "$D/windows" || exit 1
env WINEDEBUG=-all XDG_STATE_HOME="Z:$D/windows/state" XDG_CONFIG_HOME="Z:$D/windows/config" \
    ${STANDIN}_MEMORY="Z:$D/windows/pager.mem" ${STANDIN}_STATS="Z:$D/windows/stats" \
    TERM=tmux-256color LANG=C.UTF-8 /usr/lib/wine/wine64 app/pagerprog.exe --adapter=$KIND
echo \$? >rc.tmp && mv rc.tmp rc
exec sleep infinity
RUN
for s in linux windows; do
    t $s -f /dev/null new-session -d -s f -x 80 -y 25 bash --noprofile --norc "$D/$s/run.sh" ||
        fail "tmux would not start"
    t $s set-option -t f status off >/dev/null
done
# wait_at S ROW COL TEXT: pane S shows TEXT at ROW, COL (1-based).
wait_at() {
    local s=$1 row=$2 col=$3 text=$4 end=$((SECONDS + TIMEOUT))
    until [ "$(pane $s | sed -n "${row}p" | cut -c"$col"-$((col + ${#text} - 1)))" = "$text" ]; do
        [ $SECONDS -lt $end ] || fail "$s: timed out waiting for '$text' at $row,$col"
        sleep 0.1
    done
}
keys() { local s=$1; shift; t $s send-keys -t f "$@"; }
for s in linux windows; do
    end=$((SECONDS + TIMEOUT))
    until pane $s | grep -qF "F6-Value Dec"; do
        [ $SECONDS -lt $end ] || fail "$s: the form did not start"
        sleep 0.1
    done
    keys $s -l 1234567
    wait_at $s 5 29 1234567
    keys $s C-o Space
    wait_at $s 11 63 Cyrillic
    keys $s C-n Space
    wait_at $s 15 29 "Enable"
    keys $s Enter
    keys $s -l HELLO
    keys $s Enter
    wait_at $s 16 29 "HELLO"
    keys $s F1
    wait_at $s 20 1 "    Write OK! Press any key to continus"
    keys $s Enter
    sleep 0.3
    keys $s F4
    wait_at $s 20 1 "   Read OK ! Press any Key to Continus"
    keys $s Enter
    sleep 0.3
    keys $s Escape
    end=$((SECONDS + TIMEOUT))
    until [ -e "$D/$s/rc" ]; do
        [ $SECONDS -lt $end ] || fail "$s: Esc did not end the form"
        sleep 0.1
    done
    [ "$(cat "$D/$s/rc")" = 0 ] || fail "$s: status $(cat "$D/$s/rc")"
done
cmp -s "$D/linux/pager.mem" "$D/windows/pager.mem" || fail "F1 left other memories"
[ "$(stat_of "$D/windows/stats" write_cycles)" = 256 ] || fail "not 256 write cycles"
[ "$(stat_of "$D/windows/stats" violations)" = 0 ] || fail "AC limits broken"
[ "$(stat_of "$D/windows/stats" write_enabled)" = 0 ] || fail "the memory left write-enabled"
we=$(stat_of "$D/windows/stats" out_transfers)
le=$(stat_of "$D/linux/stats" out_transfers)
echo "F1 and F4 on the $NAME: $we calls of the library on Windows, $le exchanges on Linux"
[ "$we" -le "$le" ] || fail "$we calls of the library, $le exchanges on Linux"
[ "$we" -le $((256 + 3 * 24 + 40)) ] || fail "$we calls: not a word an exchange"
if [ "$KIND" = ftdi ]; then
    wr=$(stat_of "$D/windows/stats" read_calls)
    echo "  FT_Write $we, FT_Read $wr"
    [ "$wr" = "$we" ] || fail "$we FT_Write calls, $wr FT_Read: not one read an exchange"
fi
echo PASS
