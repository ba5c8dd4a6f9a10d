#!/bin/bash
# A trace that cannot be written out (a full file system) is reported after
# the terminal is restored, and the run does not end with success. The full
# file system is the test's own, in its scratch folder.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
e2e_full_fs

e2e_start --simulate --trace="$E2E_FULL_FS/bus.vcd"
e2e_wait_text "F6-Value Dec"
e2e_keys Escape
e2e_expect_status 1
e2e_wait_text "pagerprog:"
e2e_wait_text "bus.vcd"
e2e_expect_terminal_restored
echo "ok"
