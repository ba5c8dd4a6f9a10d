#!/bin/bash
# The form's end lines on stderr, through a real terminal: after Esc (the
# screen cleared, then the lines), after SIGTERM (the terminal restored,
# then the lines), and after a lost terminal (stderr in a file: the lines
# arrive there). Each names the adapter, then each copy kept and each
# failure in order; the exit status is the README's (0, 143, 129).
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
e2e_init "$1"
D=$E2E_DIR

printf 'address_a = 1234560\n' >"$D/held.profile"
e2e_programmed "$D/pager.mem" "$D/held.profile" "the programmed pager"

# end_lines: the pane's lines from the program, the time as hh:mm:ss.
end_lines() {
    e2e_capture -J | grep '^pagerprog: ' | sed -e 's/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/hh:mm:ss/' \
        -e "s#$E2E_BACKUPS/[0-9]\{8\}-[0-9]\{6\}Z-#BACKUPS/TIME-#" -e "s#$D/##"
}
adapter="pagerprog: adapter: simulated at 0x378, memory file pager.mem"
kept="pagerprog: F4 hh:mm:ss: what pager A1234560 held is kept in BACKUPS/TIME-A1234560.bin"
none="pagerprog: F1 hh:mm:ss: nothing written: the read before the write failed (no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins)"

# F4 of the programmed pager, then Esc.
e2e_start --simulate="$D/pager.mem"
e2e_wait_text "F6-Value Dec"
e2e_keys F4
e2e_wait_at 20 1 "   Read OK ! Press any Key to Continus"
e2e_keys Enter
e2e_wait_row_blank 20
e2e_keys Escape
e2e_expect_status 0
e2e_wait_text "pagerprog: F4"
[ "$(end_lines)" = "$adapter
$kept" ] || e2e_fail "after Esc: $(end_lines)"
e2e_expect_terminal_restored

# No pager: F1 writes nothing; SIGTERM on the form.
e2e_start --simulate="$D/pager.mem" --sim-fault=no-pager
e2e_wait_text "F6-Value Dec"
e2e_keys F1
e2e_wait_at 20 1 "    Write Error! Press any key to continus"
e2e_keys Enter
e2e_wait_row_blank 20
kill -TERM "$(e2e_pid)"
e2e_expect_status 143
e2e_wait_text "pagerprog: F1"
[ "$(end_lines)" = "$adapter
$none" ] || e2e_fail "after SIGTERM: $(end_lines)"
e2e_expect_terminal_restored

# A lost terminal.
python3 "$here/form_end_lost_terminal.py" "$E2E_BIN" "$D" "$D/pager.mem" || e2e_fail "lost terminal"
echo PASS
