#!/bin/bash
# Starts on a USB adapter that cannot go on end before the screen with one
# line that names the problem and its fix, and exit status 1: no device, ids
# that match none, a kernel driver that keeps the chip, a device without
# access (the line names the udev rule shipped in contrib/, which gives the
# seat the chip). Options that contradict each other are refused with one
# line and status 2 before USB is touched. A kernel driver that lets go
# starts. The row's own cases (tests/ADAPTER/errors_cases.sh: its texts,
# wiring, modes and settings) run beside them.
#   test_errors.sh ADAPTER PAGERPROG EMULATOR
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
usb_init "$1" "$2" "$3"
rules=$here/../../contrib/udev/60-pagerprog.rules
dir=$E2E_DIR
node=/dev/bus/usb/001/002
A=--adapter=$USB_ADAPTER
# The run as nobody (for the denied device) reads no config file.
export PAGERPROG_PASSWORD=0x3D94
. "$here/../$USB_ADAPTER/errors_cases.sh"

ftdi_expect_refused 1 "$no_device" --no-device -- "$A"
ftdi_expect_refused 1 "$other_ids_text" -- "$A:$other_ids"
ftdi_expect_refused 1 "$stuck" --kernel-driver=stuck -- "$A"
# Without access to the device node (as root, the program runs as nobody).
ftdi_expect_refused 1 "$denied" --deny-access -- "$A"
[ -f "$rules" ] || e2e_fail "no $rules"
usb_row_rules
grep -q 'TAG+="uaccess"' "$rules" || e2e_fail "the udev rule gives no seat access"
usb_row_refusals

# Options: one line (and the usage) and status 2, before USB is touched.
ftdi_expect_refused 2 "options --adapter and --simulate exclude each other" --no-device -- "$A" --simulate
usb_row_options

# Starts that go on: the form comes up.
ftdi_expect_starts --kernel-driver=detachable -- "$A"
usb_row_starts
echo PASS
