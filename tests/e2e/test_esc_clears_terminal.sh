#!/bin/bash
# Esc clears the screen before the terminal is given back, on every
# terminal: one without an alternate screen (TERM=linux), where the form
# would stay under the shell prompt, one with it, and after a resize.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
infocmp linux >/dev/null 2>&1 || e2e_fail "terminfo entry linux is missing (apt-get install -y ncurses-base)"

# form_left_behind: any text of the form in the pane once the program ended.
form_left_behind() { e2e_capture | grep -E "Ver2.08|Address Identify|STATUS|F6-Value Dec"; }

for term in linux tmux-256color; do
    for resize in no yes; do
        e2e_start -e TERM=$term --simulate
        e2e_wait_text "F6-Value Dec"
        if [ $resize = yes ]; then
            e2e_tmux resize-window -t e2e -x 100 -y 30
            e2e_poll "the form redrawn at 100 x 30" e2e_cursor_is 29 5
            e2e_wait_text "F6-Value Dec"
        fi
        e2e_keys Escape
        e2e_expect_status 0
        e2e_expect_terminal_restored
        left=$(form_left_behind) && e2e_fail "TERM=$term, resize $resize: the form stayed on the screen: $left"
    done
done
echo "ok"
