#!/bin/bash
# A USB adapter pulled out in the middle of the form's F1 (the emulated chip
# vanishes halfway through the traffic of a whole F1: the backup read, the
# write, the read-back): the status line gives the write's error, never
# "OK"; the form keeps the settings the user had; the memory holds a clean
# prefix of the whole write; the blank pager read before the write leaves no
# backup (nothing to keep); after Esc the form's end lines, one line saying
# the adapter stopped answering, and exit status 1.
#   test_unplug.sh ADAPTER PAGERPROG EMULATOR
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
usb_init "$1" "$2" "$3"
dir=$E2E_DIR
check() { python3 "$here/../e2e/memory_check.py" "$@"; }

# The whole write, for reference.
ftdi_start --memory="$dir/ref.mem" --stats="$dir/ref.stats" -- --adapter="$USB_ADAPTER"
ftdi_enter_settings
e2e_keys F1
e2e_wait_at 20 1 "    Write OK! Press any key to continus"
e2e_keys Enter Escape
e2e_expect_status 0
total=$(ftdi_stat "$dir/ref.stats" "$USB_STAT")
before=$(e2e_backups)

ftdi_start --memory="$dir/pulled.mem" --unplug-after=$((total / 2)) -- --adapter="$USB_ADAPTER"
ftdi_enter_settings
e2e_keys F1
e2e_poll "the write's end" eval '[ -n "$(e2e_row 20 | grep -E "OK|Error")" ]'
e2e_expect_row 20 "    Write Error! Press any key to continus"
e2e_keys Enter
e2e_wait_row_blank 20
e2e_wait_at 5 29 1234567
e2e_wait_at 11 63 Cyrillic
e2e_wait_at 15 29 "Enable "
e2e_wait_at 16 29 "HELLO      "
e2e_keys Escape
e2e_expect_status 1
e2e_wait_text "pagerprog: the $USB_DEVICE stopped answering (unplugged?); plug it in again"
# Besides the form's end lines (the adapter, F1's copy and its failed
# write): the adapter's notices and one line for the pulled adapter.
e2e_capture -J | grep -q '^pagerprog: F1 [0-9:]*: the write failed: the adapter stopped answering' ||
    e2e_fail "no end line for the failed write: $(e2e_capture -J)"
[ "$(e2e_capture -J | grep '^pagerprog: ' | grep -vc -e '^pagerprog: adapter: ' -e '^pagerprog: F1 ')" = $((USB_NOTICES + 1)) ] ||
    e2e_fail "not one line at the end besides the form's: $(e2e_capture -J)"
k=$(check prefix "$dir/pulled.mem" "$dir/ref.mem" 1) || e2e_fail "the pulled write is not a clean prefix of the whole one"
[ "$k" -gt 0 ] && [ "$k" -lt 256 ] || e2e_fail "$k words stored although the adapter was pulled mid-write"
# The pager was blank before the write: nothing to keep, and the end says so.
[ "$(e2e_backups)" = "$before" ] || e2e_fail "a backup kept of a blank pager"
e2e_capture -J | grep -q '^pagerprog: F1 [0-9:]*: blank pager: nothing to keep$' ||
    e2e_fail "no end line for F1's copy: $(e2e_capture -J)"
echo "$k words stored before the pull"
echo PASS
