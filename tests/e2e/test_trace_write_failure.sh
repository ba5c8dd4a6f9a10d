#!/bin/bash
# A trace that cannot be written out (a full device) is reported after the
# terminal is restored, and the run does not end with success.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

e2e_start --simulate --trace=/dev/full
e2e_wait_text "F6-Value Dec"
e2e_keys Escape
e2e_expect_status 1
e2e_wait_text "pagerprog:"
e2e_expect_terminal_restored
echo "ok"
