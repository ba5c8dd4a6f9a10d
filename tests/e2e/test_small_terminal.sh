#!/bin/bash
# A terminal smaller than 80 x 25 shows a one-line notice with the size
# needed; growing it to 80 x 25 brings the whole form back.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

e2e_start -s 70x20 --simulate
e2e_wait_text "pagerprog needs a terminal of 80 x 25; this one is 70 x 20"
e2e_lacks_text "Ver2.08" || e2e_fail "the form is drawn into a small terminal"
[ "$(e2e_capture | grep -c .)" = 1 ] || e2e_fail "the notice is more than one line"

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
echo "ok"
