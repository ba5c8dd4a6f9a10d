#!/bin/bash
# Every way out gives the terminal back in the modes it had: Esc, each of the
# signals that end the program (status 128 + signal), and a crash.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

# Esc: the screen is cleared and the run ends with status 0.
e2e_start --simulate
e2e_wait_text "F6-Value Dec"
e2e_keys Escape
e2e_expect_status 0
e2e_expect_terminal_restored

# end_by_signal SIG: a running form ended by SIG, status 128 + signal, the
# terminal in its old modes.
end_by_signal() {
    e2e_start --simulate
    e2e_wait_text "F6-Value Dec"
    pid=$(e2e_pid) || exit 1
    kill -s "$1" "$pid"
    e2e_expect_status $((128 + $(kill -l "$1")))
    e2e_expect_terminal_restored
}

# SIGTERM, SIGHUP, SIGINT, SIGQUIT: the same orderly end as Esc.
for sig in TERM HUP INT QUIT; do end_by_signal "$sig"; done

# A crash: the handler puts the terminal back (normal screen included)
# before the process dies.
for sig in SEGV ABRT; do
    end_by_signal "$sig"
    e2e_lacks_text "F6-Value Dec" || e2e_fail "SIG$sig left the program's screen up"
done
echo "ok"
