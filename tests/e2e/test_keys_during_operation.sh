#!/bin/bash
# Keys typed while F1 runs (during "Please Wait" and the transfer) are
# dropped: the closing message stays until a key typed after it shows, and
# an F1 typed again starts no second write.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

# A pager: the message to keep is "Write OK"; without one, "Write Error!".
for fault in "" --sim-fault=no-pager; do
    e2e_start --simulate $fault
    e2e_wait_text "F6-Value Dec"
    e2e_keys F1
    e2e_wait_at 20 1 "   Write Start...  Please Wait !"
    e2e_keys x F1 Space F1
    if [ -z "$fault" ]; then message="    Write OK! Press any key to continus"; else
        message="    Write Error! Press any key to continus"; fi
    e2e_wait_at 20 1 "$message"
    e2e_keys Enter
    e2e_wait_row_blank 20
    # Esc on the form ends the run at once: no second write is in its way.
    e2e_keys Escape
    e2e_expect_status 0
done
echo "ok"
