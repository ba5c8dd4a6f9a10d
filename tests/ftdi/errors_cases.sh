# The FTDI row's own cases of tests/usb/test_errors.sh (sourced there; $A,
# $rules, $dir as there).
no_device="no FTDI adapter (FT232R, FT232H or FT2232H) found on USB; plug the adapter in"
other_ids=0403:6014
other_ids_text="no USB device 0403:6014 found on USB; plug the adapter in, or check its ids with lsusb"
stuck="is held by the kernel's serial driver ftdi_sio, which could not be detached from it; unload it with 'sudo rmmod ftdi_sio'"
denied="permission denied on the FTDI adapter 0403:6001 at /dev/bus/usb/001/002; install contrib/udev/60-pagerprog.rules"

# The rule the line names gives the seat's user every chip the adapter takes.
usb_row_rules() {
    for pid in 6001 6010 6011 6014; do
        grep -q "ATTR{idVendor}==\"0403\", ATTR{idProduct}==\"[0-9|]*$pid" "$rules" ||
            e2e_fail "the udev rule does not match 0403:$pid"
    done
}

usb_row_refusals() {
    # Not among the chips taken without ids: an FT4232H.
    ftdi_expect_refused 1 "no FTDI adapter (FT232R, FT232H or FT2232H) found on USB" \
        --product=6011 --bcd=0800 -- "$A"
    ftdi_expect_refused 1 "with serial OTHER found on USB" -- "$A,serial=OTHER"
    ftdi_expect_refused 1 "the FT232R at /dev/bus/usb/001/002 has one interface, A; drop interface=B" \
        -- "$A,interface=B"
    ftdi_expect_refused 1 "answers, but its loopback (D5 to D6) does not: wire the pager adapter" \
        --no-loopback -- "$A"
    # The loopback moved to pins the adapter does not join.
    ftdi_expect_refused 1 "its loopback (D7 to D6) does not" -- "$A" --pins=loop_out=D7
}

usb_row_options() {
    ftdi_expect_refused 2 "--pins: CS and SK share D0; give each line its own pin" --no-device -- "$A" --pins=cs=D0
    ftdi_expect_refused 2 "--pins: DO must be an input, but D3 drives CS" --no-device -- "$A" --pins=do=D3
    ftdi_expect_refused 2 "option --pins needs --adapter=ftdi" --no-device -- --simulate --pins=cs=D7
    ftdi_expect_refused 2 "--adapter: 'interface=E' is not" --no-device -- "$A,interface=E"
}

usb_row_starts() {
    ftdi_expect_starts --serial=A10KX3QZ -- "$A,serial=A10KX3QZ"
    ftdi_expect_starts --product=6011 --bcd=0800 -- "$A:0403:6011,interface=A"
}
