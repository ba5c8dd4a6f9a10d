#!/bin/bash
# The form on the Windows console (the .exe under wine64, in a tmux pane)
# and on the Linux terminal, side by side in two 80 x 25 panes, on simulated
# pagers of their own: after each step of the Linux form's e2e walks (the
# paint, colours, Tab and arrows, the Ctrl hot keys with Ctrl+C, keys the
# form does not know, address and greeting entry beyond ASCII, F1, F4, Esc,
# the guide, Write Error and Read Error with no pager, the warning screen
# with no adapter) both panes show the same text with the cursor at the
# same place; F1 and F4 leave the same memory file and the same backups; a
# pane smaller than 80 x 25 shows the same notice and Esc ends both with 0.
# Each step is listed as a row "step | equal" on stdout.
#   test_form_same_as_linux.sh WINDOWS_PROGRAM LINUX_PROGRAM
set -u
WIN=${1:?usage: test_form_same_as_linux.sh WINDOWS_PROGRAM LINUX_PROGRAM}
LIN=${2:?usage: test_form_same_as_linux.sh WINDOWS_PROGRAM LINUX_PROGRAM}
[ -x "$LIN" ] || { echo "SKIP: no Linux program at $LIN"; exit 77; }
command -v tmux >/dev/null || { echo "SKIP: no tmux"; exit 77; }
D=$(mktemp -d "${TMPDIR:-/tmp}/pagerprog-form.XXXXXX")
TIMEOUT=${E2E_TIMEOUT:-30}
cleanup() {
    for s in linux windows; do tmux -S "$D/$s.sock" kill-server 2>/dev/null; done
    rm -rf "$D"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for s in linux windows; do
        echo "--- $s pane, cursor $(cursor $s) ---" >&2
        pane $s >&2
    done
    exit 1
}
t() { local s=$1; shift; tmux -S "$D/$s.sock" "$@"; }
pane() { t "$1" capture-pane -p -t f; }
cursor() { t "$1" display-message -p -t f '#{cursor_x},#{cursor_y}' 2>/dev/null; }
both() { local s; for s in linux windows; do t $s send-keys -t f "$@"; done; }

# start COLSxROWS ARGS...: both programs in fresh panes of that size, each
# in its folder (its memory file, HOME, XDG folders), the pane's size set
# before the program starts (the console takes it at its start).
start() {
    local size=$1 s bin
    shift
    for s in linux windows; do
        t $s kill-server 2>/dev/null
        mkdir -p "$D/$s"
        rm -f "$D/$s/go" "$D/$s/rc"
        [ $s = linux ] && bin=$LIN || bin=$WIN
        cat >"$D/$s/run.sh" <<RUN
cd "$D/$s" || exit 1
while [ ! -e go ]; do sleep 0.05; done
env -u PAGERPROG_PASSWORD HOME="$D/$s/home" XDG_CONFIG_HOME="$D/$s/config" \
    XDG_STATE_HOME="$D/$s/state" PAGERPROG_PASSWORD=0x1234 TERM=tmux-256color LANG=C.UTF-8 \
    "$bin" $*
echo \$? >rc.tmp && mv rc.tmp rc
exec sleep infinity
RUN
        t $s -f /dev/null new-session -d -s f -x "${size%x*}" -y "${size#*x}" \
            bash --noprofile --norc "$D/$s/run.sh" || fail "tmux would not start"
        t $s set-option -t f status off >/dev/null
        touch "$D/$s/go"
    done
}

poll() {
    local what=$1 end=$((SECONDS + TIMEOUT))
    shift
    until "$@"; do
        [ $SECONDS -lt $end ] || fail "timed out waiting for $what"
        sleep 0.05
    done
}
linux_shows() {
    case $1 in
    cursor:*) [ "$(cursor linux)" = "${1#cursor:}" ] ;;
    text:*) pane linux | grep -qF -- "${1#text:}" ;;
    gone:*) ! pane linux | grep -qF -- "${1#gone:}" ;;
    esac
}
same() { [ "$(pane linux)" = "$(pane windows)" ] && [ "$(cursor linux)" = "$(cursor windows)" ]; }
# After the form ends its lines on stderr name the backups in each system's
# own way (wrapped at column 80 where their lengths fall) and stamp the
# second each side took: lines full to column 80 are joined, the backups'
# folder, a backup's stamp and the end lines' times set apart, the rest and
# the cursor's column compared exactly.
ended_pane() {
    pane "$1" | awk '{ if (length($0) == 80) printf "%s", $0; else print }' |
        sed -e "s|$D/$1/state/pagerprog/backups/|BACKUPS/|g" \
            -e "s|Z:${D//\//\\\\}\\\\$1\\\\state\\\\pagerprog\\\\backups\\\\|BACKUPS/|g" \
            -e 's|BACKUPS/[0-9]\{8\}-[0-9]\{6\}Z|BACKUPS/STAMP|g' \
            -e 's|^pagerprog: \(F[0-9]*\) [0-9][0-9]:[0-9][0-9]:[0-9][0-9]: |pagerprog: \1 TIME: |'
}
same_ended() {
    [ "$(ended_pane linux)" = "$(ended_pane windows)" ] &&
        [ "$(cursor linux | cut -d, -f1)" = "$(cursor windows | cut -d, -f1)" ]
}

# step NAME UNTIL KEYS...: KEYS to both; once the Linux pane shows UNTIL
# (cursor:X,Y from 0, text:T or gone:T; ended: the form gone, its end
# lines compared by ended_pane), the Windows pane must show the same text
# and cursor.
step() {
    local name=$1 until=$2 alike=same
    shift 2
    [ "$until" = ended ] && { until="gone:Ver2.08" alike=same_ended; }
    [ $# -gt 0 ] && both "$@"
    poll "the Linux form: $until ($name)" linux_shows "$until"
    poll "the Windows screen to be Linux's ($name)" $alike
    printf '%-46s | equal\n' "$name"
}
ended() { [ -s "$D/$1/rc" ]; }
expect_end() {
    local s
    for s in linux windows; do poll "the $s program to end" ended $s; done
    [ "$(cat "$D/linux/rc")" = "$1" ] && [ "$(cat "$D/windows/rc")" = "$1" ] ||
        fail "statuses: linux $(cat "$D/linux/rc"), windows $(cat "$D/windows/rc"), expected $1"
}

echo "step                                           | Windows against Linux"
start 80x25 --simulate=pager.bin
step "form painted, cursor on (a)" cursor:28,4
# Colours: "STATUS" light red (bright red, 91) on both. Wine's terminal sends
# the console's light grey on black as the pane's default colours, where
# ncurses names them (37, 40), so only the red is compared.
for s in linux windows; do
    t $s capture-pane -e -p -t f | sed -n 19p | grep -qF $'\e[91mSTATUS' ||
        fail "$s: STATUS not in light red: $(t $s capture-pane -e -p -t f | sed -n 19p | cat -v)"
done
echo "STATUS in light red                            | equal"
step "Tab: paragraph switch to (f)" cursor:28,9 Tab
step "Tab: back to (a)" cursor:28,4 Tab
step "Down: (b)" cursor:62,4 Down
step "Tab elsewhere: next field (c)" cursor:28,5 Tab
step "Right: (d)" cursor:62,5 Right
step "Left moves on: (e)" cursor:28,6 Left
step "Enter: (f)" cursor:28,9 Enter
step "Ctrl+O: (i)" cursor:62,10 C-o
step "Ctrl+C is field (c)" cursor:28,5 C-c
step "Ctrl+H: (h)" cursor:28,10 C-h
step "Space on (h): Negative" text:Negative Space
step "Space on (h): back to Positive" "text:Polarity: Positive" Space
step "keys the form does not know, Down: (i)" cursor:62,10 F3 Home PageDown M-x Down
step "Ctrl+N, Down: greeting (p)" cursor:28,15 C-n Down
step "greeting: A" cursor:29,15 -l A
both Escape
sleep 0.1 # spacing: B must not come within Esc's Alt delay on Linux
step "Esc ignored in the greeting, B" cursor:30,15 -l B
both -l é
step "e acute turned away, the house glyph taken" cursor:31,15 -l ⌂
step "Enter ends it: AB and the house glyph" "text:Greeting word  : AB⌂" Enter
step "Ctrl+A, address A typed" text:1234567 C-a -l 1234567
step "Ctrl+O Space: Cyrillic" text:Cyrillic C-o Space
step "Ctrl+N Space: OTA Enable" "text:OTA function   : Enable" C-n Space
step "Enter, greeting typed" text:HELLO Enter -l HELLO
step "Enter ends the greeting" cursor:28,4 Enter
step "F1: Write OK" "text:Write OK!" F1
step "a key after F1" "gone:Write OK!" Enter
cmp -s "$D/linux/pager.bin" "$D/windows/pager.bin" || fail "F1 left different memory files"
echo "memory file after F1                           | equal"
step "F4: Read OK" "text:Read OK !" F4
step "a key after F4" "gone:Read OK !" Enter
step "Esc" ended Escape
expect_end 0
cmp -s "$D/linux/pager.bin" "$D/windows/pager.bin" || fail "F4 left different memory files"
echo "memory file after F4                           | equal"
# The backups: F1's of the memory before, F4's of what it read.
for s in linux windows; do
    find "$D/$s/state" -type f -name '*.bin' -exec sha256sum {} + | cut -d' ' -f1 | sort >"$D/$s.backups"
done
[ -s "$D/linux.backups" ] && cmp -s "$D/linux.backups" "$D/windows.backups" ||
    fail "backups differ: linux $(wc -l <"$D/linux.backups"), windows $(wc -l <"$D/windows.backups")"
echo "backups of F1 and F4 (by content)              | equal"

# A second start on the same files: the form reads what F1 wrote.
start 80x25 --simulate=pager.bin
step "second start on the written pager" cursor:28,4
step "F4 on the written pager" "text:Read OK !" F4
step "its fields shown" text:1234567 Enter
step "Esc again" ended Escape
expect_end 0

# The guide (F2), as the form's editing walk has it: its menu, a key other
# than 1 to 5 leaving it up and the next ending it, page 3, a key back.
start 80x25 --simulate=guide.bin
step "form for the guide" cursor:28,4
step "F2: the guide's menu" "text:Please input selection" F2
step "x at the menu: the menu stays" "text:Please input selection" x
step "the next key ends the guide" "text:Address Identify" y
step "F2, 3: page 3" "text:that corresponding address is disable," F2 3
step "a key after page 3: the form" "text:Address Identify" x
step "Esc after the guide" ended Escape
expect_end 0

# No pager in the adapter: F1's Write Error (nothing written, its read
# failed) and F4's Read Error, as the unplug and end-line walks have them.
start 80x25 --simulate=nopager.bin --sim-fault=no-pager
step "no pager: the form" cursor:28,4
step "F1 with no pager: Write Error" "text:Write Error! Press any key to continus" F1
step "a key after the Write Error" "gone:Write Error!" Enter
step "F4 with no pager: Read Error" "text:Read Error! Press any Key to Continus" F4
step "a key after the Read Error" "gone:Read Error!" Enter
step "Esc after the errors" ended Escape
expect_end 0

# No adapter answering: the warning screen, and the program ends at once.
start 80x25 --simulate --sim-fault=no-adapter
step "no adapter: the warning screen" "text:Please try again !!!"
expect_end 0
step "the warning left in the terminal" ended

start 70x20 --simulate=small.bin
step "70 x 20: the size notice" "text:this one is 70 x 20"
step "F1 while the notice is up: dropped" "text:this one is 70 x 20" F1
both Escape
expect_end 0
cmp -s "$D/linux/small.bin" "$D/windows/small.bin" || fail "a key acted under the notice"
echo "Esc under the notice, memory untouched         | equal"
