#!/bin/bash
# Starts on an FTDI adapter that cannot go on end before the screen with one
# line that names the problem and its fix, and exit status 1: no device, ids
# or a serial number that match none, an interface the chip lacks, a device
# without access (the line names the udev rule shipped in contrib/), the
# kernel's serial driver holding the chip, a loopback that does not answer.
# Bad --pins are refused with one line and status 2 before USB is touched.
# The kernel driver that lets go, a serial number that matches and an FT4232H
# named by its ids start as they should.
set -u
. "$(dirname "$0")/lib.sh"
ftdi_init "$1" "$2"
here=$(cd "$(dirname "$0")" && pwd)
rules=$here/../../contrib/udev/60-pagerprog.rules
dir=$E2E_DIR
# The run as nobody (for the denied device) reads no config file.
export PAGERPROG_PASSWORD=0x3D94

ftdi_expect_refused 1 "no FTDI adapter (FT232R, FT232H or FT2232H) found on USB; plug the adapter in" \
    --no-device -- --adapter=ftdi
# Not among the chips taken without ids: an FT4232H.
ftdi_expect_refused 1 "no FTDI adapter (FT232R, FT232H or FT2232H) found on USB" \
    --product=6011 --bcd=0800 -- --adapter=ftdi
ftdi_expect_refused 1 "no USB device 0403:6014 found on USB; plug the adapter in, or check its ids with lsusb" \
    -- --adapter=ftdi:0403:6014
ftdi_expect_refused 1 "with serial OTHER found on USB" -- --adapter=ftdi,serial=OTHER
ftdi_expect_refused 1 "the FT232R at /dev/bus/usb/001/002 has one interface, A; drop interface=B" \
    -- --adapter=ftdi,interface=B
ftdi_expect_refused 1 "is held by the kernel's serial driver ftdi_sio, which could not be detached from it; unload it with 'sudo rmmod ftdi_sio'" \
    --kernel-driver=stuck -- --adapter=ftdi
ftdi_expect_refused 1 "answers, but its loopback (D5 to D6) does not: wire the pager adapter" \
    --no-loopback -- --adapter=ftdi
# The loopback moved to pins the adapter does not join.
ftdi_expect_refused 1 "its loopback (D7 to D6) does not" -- --adapter=ftdi --pins=loop_out=D7

# Without access to the device node (as root, the program runs as nobody).
ftdi_expect_refused 1 "permission denied on the FTDI adapter 0403:6001 at /dev/bus/usb/001/002; install contrib/udev/60-pagerprog.rules" \
    --deny-access -- --adapter=ftdi
# The rule the line names gives the seat's user every chip the adapter takes.
[ -f "$rules" ] || e2e_fail "no $rules"
for pid in 6001 6010 6011 6014; do
    grep -q "ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"[0-9|]*$pid" "$rules" ||
        e2e_fail "the udev rule does not match 0403:$pid"
done
grep -q 'TAG+="uaccess"' "$rules" || e2e_fail "the udev rule gives no seat access"

# Options: one line (and the usage) and status 2, before USB is touched.
ftdi_expect_refused 2 "--pins: CS and SK share D0; give each line its own pin" --no-device -- --adapter=ftdi --pins=cs=D0
ftdi_expect_refused 2 "--pins: DO must be an input, but D3 drives CS" --no-device -- --adapter=ftdi --pins=do=D3
ftdi_expect_refused 2 "option --pins needs --adapter=ftdi" --no-device -- --simulate --pins=cs=D7
ftdi_expect_refused 2 "options --adapter and --simulate exclude each other" --no-device -- --adapter=ftdi --simulate
ftdi_expect_refused 2 "--adapter: 'interface=E' is not" --no-device -- --adapter=ftdi,interface=E

# Starts that go on: the form comes up.
ftdi_expect_starts --kernel-driver=detachable -- --adapter=ftdi
ftdi_expect_starts --serial=A10KX3QZ -- --adapter=ftdi,serial=A10KX3QZ
ftdi_expect_starts --product=6011 --bcd=0800 -- --adapter=ftdi:0403:6011,interface=A
echo PASS
