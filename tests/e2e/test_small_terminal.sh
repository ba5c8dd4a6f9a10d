#!/bin/bash
# A terminal smaller than 80 x 25 shows a notice with the size needed,
# wrapped to the terminal's width; while it is up no key but Esc acts.
# Growing the terminal to 80 x 25 brings the whole form back.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

# notice_is COLS ROWS: the pane holds the whole notice, no line wider than
# the terminal, and nothing of the form.
notice_is() {
    local want="pagerprog needs a terminal of 80 x 25; this one is $1 x $2. Esc ends pagerprog."
    [ "$(e2e_capture | sed '/^$/d' | paste -sd ' ')" = "$want" ] &&
        ! e2e_capture | grep -q ".\{$(($1 + 1))\}"
}

e2e_start -s 70x20 --simulate
e2e_poll "the notice for 70 x 20" notice_is 70 20
e2e_lacks_text "Ver2.08" || e2e_fail "the form is drawn into a small terminal"

e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_text "F6-Value Dec"
e2e_expect_row 1 "         TK3390A/TK3390B  Address codeword EEPROM Programmer   Ver2.08"
e2e_expect_row 23 " TAB  -Switch Paragraph      F4-EEPROM Read       F6-Value Dec"
e2e_wait_cursor 29 5

# One row short is too small as well; the notice names the new size, and
# the form keeps its state (the cursor stays on its field) across.
e2e_keys Tab
e2e_wait_cursor 29 10
e2e_tmux resize-window -t e2e -x 80 -y 24
e2e_wait_text "this one is 80 x 24"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_text "F6-Value Dec"
e2e_wait_cursor 29 10

e2e_keys Escape
e2e_expect_status 0

# 40 columns: the notice wraps. F1 there is dropped (no write happens
# unseen: the memory stays blank), and Esc ends the program at once, with
# the screen cleared, as on the form.
mem=$E2E_DIR/pager.mem
e2e_start -s 40x20 --simulate="$mem"
e2e_poll "the notice for 40 x 20" notice_is 40 20
e2e_keys F1 x Space 1 F4
e2e_keys Escape
e2e_expect_status 0
[ "$(od -An -v -tx1 "$mem" | tr -s ' \n' '\n' | grep -v '^$' | sort -u)" = ff ] ||
    e2e_fail "a key acted while the notice was up: the memory was written"
e2e_lacks_text "pagerprog needs" || e2e_fail "the notice stayed on the screen after Esc"
echo "ok"
