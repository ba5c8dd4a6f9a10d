#!/bin/bash
# console_close.exe (the console closing under the form, by a direct call of
# its handler) in an 80 x 25 tmux pane under wine: it says "ok".
#   test_console_close.sh CONSOLE_CLOSE_EXE
set -u
EXE=${1:?usage: test_console_close.sh CONSOLE_CLOSE_EXE}
command -v tmux >/dev/null || { echo "SKIP: no tmux"; exit 77; }
D=$(mktemp -d "${TMPDIR:-/tmp}/pagerprog-close.XXXXXX")
trap 'tmux -S "$D/sock" kill-server 2>/dev/null; rm -rf "$D"' EXIT
tmux -S "$D/sock" -f /dev/null new-session -d -s c -x 80 -y 25 \
    env WINEDEBUG=-all /usr/lib/wine/wine64 "$EXE" "Z:${D//\//\\}\\result" || exit 1
for _ in $(seq 400); do
    [ -s "$D/result" ] && break
    sleep 0.05
done
[ -s "$D/result" ] || { echo "FAIL: no result"; exit 1; }
[ "$(cat "$D/result")" = ok ] || { echo "FAIL: $(cat "$D/result")"; exit 1; }
echo "the console closing: status 129, input mode, cursor and colours restored"
