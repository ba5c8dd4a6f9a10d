#!/bin/bash
# --read-at-start (or read-at-start = yes in the configuration file): the
# form reads the pager before the first key, with F4's message and key wait,
# and then shows the pager's settings; without it the form starts on its
# defaults. A bad value in the file is one line naming the file and line,
# status 2, before the screen.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR
printf 'address_a = 1234560\ngreeting = "HELD"\n' >"$D/held.profile"
e2e_programmed "$D/pager.mem" "$D/held.profile" "the programmed pager"

# started: the read's message first, then the pager's settings.
started() {
    e2e_wait_at 20 1 "   Read OK ! Press any Key to Continus"
    e2e_wait_at 5 29 1234560
    e2e_keys Enter
    e2e_wait_row_blank 20
    e2e_wait_cursor 29 5
    e2e_wait_at 16 29 "HELD"
    e2e_keys Escape
    e2e_expect_status 0
}
e2e_start --simulate="$D/pager.mem" --read-at-start
started
mkdir -p "$D/config/pagerprog"
printf 'read-at-start = yes\n' >"$D/config/pagerprog/pagerprog.conf"
e2e_start --simulate="$D/pager.mem"
started

# Off: the defaults, no read.
printf 'read-at-start = no\n' >"$D/config/pagerprog/pagerprog.conf"
e2e_start --simulate="$D/pager.mem"
e2e_wait_text "F6-Value Dec"
e2e_wait_cursor 29 5
e2e_lacks_text "Read OK" || e2e_fail "read at start although off"
e2e_lacks_text "1234560" || e2e_fail "the pager's address shown without a read"
e2e_keys Escape
e2e_expect_status 0

printf 'read-at-start = maybe\n' >"$D/config/pagerprog/pagerprog.conf"
e2e_run --simulate="$D/pager.mem"
e2e_expect_rc 2 "a bad read-at-start"
grep -qxF "pagerprog: $D/config/pagerprog/pagerprog.conf:1: read-at-start must be yes or no" "$D/err" ||
    e2e_fail "$(cat "$D/err")"
echo PASS
