#!/bin/bash
# A USB adapter pulled out in the middle of the form's F4 (the emulated chip
# vanishes halfway through the traffic of a whole F4): no backup of what the
# read found, and the form's end lines name the adapter and the failure, then
# the adapter's own line (a row of tests/e2e/form_copies.sh; the adapter's
# description as "adapter: ...", the notices of its open left out).
#   test_form_copies.sh ADAPTER PAGERPROG EMULATOR
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/../e2e/form_copies.sh"
usb_init "$1" "$2" "$3"
top=$E2E_DIR

printf 'address_a = 1234560\ngreeting = "HELD"\n' >"$top/held.profile"
e2e_programmed "$top/programmed.mem" "$top/held.profile" "the programmed pager for the cases"

# The traffic of a start and Esc, and of a start and a whole F4: the pull
# comes halfway through the F4.
ftdi_start --memory="$top/ref.mem" --stats="$top/start.stats" -- --adapter="$USB_ADAPTER"
e2e_wait_text "F6-Value Dec"
e2e_keys Escape
e2e_expect_status 0
ftdi_start --memory="$top/ref.mem" --stats="$top/ref.stats" -- --adapter="$USB_ADAPTER"
e2e_wait_text "F6-Value Dec"
e2e_keys F4
e2e_wait_at 20 1 "   Read Error! Press any Key to Continus"
e2e_keys Enter Escape
e2e_expect_status 0
start=$(ftdi_stat "$top/start.stats" "$USB_STAT")
total=$(ftdi_stat "$top/ref.stats" "$USB_STAT")

rows=$top/rows
: >"$rows"
# case NAME KEY EMU_ARGS...: one row, the adapter's line shortened.
case_() {
    local name=$1 key=$2
    shift 2
    (
        e2e_init "$E2E_BIN"
        copies_case "$name" "$key" "$top/programmed.mem" --memory="$E2E_DIR/mem" "$@" \
            -- --adapter="$USB_ADAPTER" --trace="$E2E_DIR/trace.vcd"
    ) | perl -pe 's#\| [^|]*? / (pagerprog: adapter: )#| $1#; s#pagerprog: adapter: .*? / #pagerprog: adapter: ... / #' >>"$rows"
}
case_ "F4 pulled mid-read" F4 --unplug-after=$(((start + total) / 2))

A="pagerprog: adapter: ..."
cat >"$top/want" <<TABLE
# name | backups | WRITEs | end lines | status
F4 pulled mid-read | none | 0 | $A / pagerprog: F4 hh:mm:ss: the adapter stopped answering during the read; connect it again / pagerprog: the $USB_DEVICE stopped answering (unplugged?); plug it in again and repeat the operation | 1
TABLE
copies_check "$top/want" "$rows"
echo PASS
