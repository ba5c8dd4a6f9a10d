#!/usr/bin/env bash
# Form editing in a real terminal: type an address, cycle the pager language
# with Space, type a greeting, open help page 3 and leave it, then Esc.
# Usage: test_form_editing.sh PATH_TO_PAGERPROG
set -u

bin=${1:?usage: $0 PATH_TO_PAGERPROG}
work=$(mktemp -d)
sock="pagerprog-form-$$"
session=form

cleanup() {
    tmux -L "$sock" kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    echo "--- screen ---" >&2
    tmux -L "$sock" capture-pane -p -t "$session" >&2 2>/dev/null
    exit 1
}

screen_text() { tmux -L "$sock" capture-pane -p -t "$session"; }

# Waits up to 10 s for a fixed text on the screen.
wait_for() {
    local text=$1 i
    for ((i = 0; i < 100; i++)); do
        screen_text | grep -qF -- "$text" && return 0
        sleep 0.1
    done
    fail "did not see: $text"
}

# Waits until a text is gone from the screen.
wait_gone() {
    local text=$1 i
    for ((i = 0; i < 100; i++)); do
        screen_text | grep -qF -- "$text" || return 0
        sleep 0.1
    done
    fail "still see: $text"
}

keys() { tmux -L "$sock" send-keys -t "$session" "$@"; }

# A config directory of its own and no password from outside: the run uses
# the default word.
mkdir -p "$work/config"
tmux -L "$sock" -f /dev/null new-session -d -s "$session" -x 80 -y 25 \
    "env -u PAGERPROG_PASSWORD TERM=tmux-256color XDG_CONFIG_HOME='$work/config' \
     '$bin' --simulate; echo \$? > '$work/status'; sleep 30" \
    || fail "tmux did not start"

wait_for "Address Identify"
wait_for "(p) Greeting word  :"

# Address A: digits, then Enter.
keys 1 2 3 4 5 Enter
wait_for "(a) Address A (personal) : 12345    (b)Address B (maildrop): 0"

# Pager language: Ctrl+O goes to the field, Space steps English -> Cyrillic.
keys C-o Space
wait_for "(i) Pager Language : Cyrillic"

# Greeting: Ctrl+N to field 14, Enter on to the greeting, then the text.
keys C-n Enter
keys H E L L O Enter
wait_for "(p) Greeting word  : HELLO"

# Help guide: menu, page 3, any key back to the form.
keys F2
wait_for "Please input selection[ ]"
wait_for "CONTENT"
keys 3
wait_for "Address--input any digit from 8-2097151 for Address, Input '0' it means"
wait_for "that corresponding address is disable,"
screen_text | grep -qF "Address Identify" && fail "form still on the screen under page 3"
keys x
wait_gone "Address--input any digit"
wait_for "Address Identify"
wait_for "(a) Address A (personal) : 12345"
wait_for "(i) Pager Language : Cyrillic"
wait_for "(p) Greeting word  : HELLO"
wait_for "STATUS"
wait_for "SPACE-Change SPF Value"

# Esc ends the program with status 0.
keys Escape
for ((i = 0; i < 100; i++)); do
    [[ -s "$work/status" ]] && break
    sleep 0.1
done
[[ -s "$work/status" ]] || fail "program did not end on Esc"
status=$(cat "$work/status")
[[ "$status" == 0 ]] || fail "exit status $status, want 0"
echo "PASS"
