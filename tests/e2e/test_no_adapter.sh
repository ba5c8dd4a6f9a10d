#!/bin/bash
# No adapter answers (simulated adapter without its loopback): the warning
# screen, the program ends at once with status 0, and the warning is still
# readable in the terminal afterwards, in its rows and columns.
# --sim-base moves the simulated adapter.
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

# The adapter on a base that is not probed is not found either; on the last
# base probed it is.
e2e_start --simulate --sim-base=0x300
e2e_expect_status 0
e2e_wait_text "Please try again !!!"
e2e_start --simulate --sim-base=0x3BC
e2e_wait_text "F6-Value Dec"
e2e_keys Escape
e2e_expect_status 0
echo "ok"
