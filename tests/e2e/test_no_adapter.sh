#!/bin/bash
# No adapter answers (simulated adapter without its loopback): the warning
# screen, the program ends at once with status 0, and the warning is still
# readable in the terminal afterwards, in its rows and columns.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

stars=$(printf '*%.0s' $(seq 60))
e2e_start --simulate --sim-fault=no-adapter
e2e_expect_status 0
e2e_wait_text "Warning:"
e2e_expect_row 4 "           $stars"
e2e_expect_row 6 "           $stars"
e2e_expect_row 11 "         Warning:"
e2e_expect_row 13 "               Please connect the Quorvex and Computer parallel Port !"
e2e_expect_row 15 "               Please try again !!!"
e2e_expect_terminal_restored
echo "ok"
