# The CH341A row's own cases of tests/usb/test_errors.sh (sourced there; $A,
# $rules, $dir as there): the chip strapped as a USB serial adapter, the
# board's loopback wire or none (loop=none: then no memory answering a READ
# refuses, a pager answering starts with a notice), the stock board with no
# --pins.
no_device="pagerprog: no CH341A programmer (1a86:5512) found on USB; plug it in, or name it with --adapter=ch341a:VID:PID"
other_ids=1a86:5513
other_ids_text="pagerprog: no USB device 1a86:5513 found on USB; plug the programmer in, or check its ids with lsusb"
stuck="is held by a kernel driver (a CH341 I2C or SPI bridge module) that would not let go; unload it with rmmod"
denied="pagerprog: permission denied on the CH341A programmer 1a86:5512 at /dev/bus/usb/001/002; install contrib/udev/60-pagerprog.rules into /etc/udev/rules.d/"

usb_row_rules() {
    grep -q 'ATTR{idVendor}=="1a86", ATTR{idProduct}=="5512", TAG+="uaccess"' "$rules" ||
        e2e_fail "the udev rule does not give 1a86:5512 to the seat"
}

usb_row_refusals() {
    local serial="the CH341 at /dev/bus/usb/001/002 (1a86:5523) is a CH340/CH341 USB serial adapter, not a CH341A programmer in its I/O mode (1a86:5512); set the board's mode jumper to I2C/SPI"
    ftdi_expect_refused 1 "$serial" --serial-mode -- "$A"
    ftdi_expect_refused 1 "$serial" --serial-mode -- "$A:1a86:5523"
    # A board with the power and loopback wires, named with --pins.
    local wired=power=D1+D2,loop_out=D4,loop_in=D6
    ftdi_expect_refused 1 "the CH341A 1a86:5512 at /dev/bus/usb/001/002 answers, but its loopback (D4 to D6) does not: wire the 93xx adapter board" \
        --no-loopback --pins=$wired -- "$A" --pins=$wired
    # A loopback named on a stock board, which has none.
    ftdi_expect_refused 1 "its loopback (D1 to D6) does not" -- "$A" --pins=loop_out=D1,loop_in=D6,power=D2
    # No loopback wire and no pager: nothing answers the READ (DO floats high).
    ftdi_expect_refused 1 "no memory answers on the CH341A 1a86:5512 at /dev/bus/usb/001/002 (loop=none: without the loopback wire the pager's memory must answer a READ): plug the pager in" \
        --no-loopback --no-pager -- "$A" --pins=loop=none,power=none
}

usb_row_options() {
    ftdi_expect_refused 2 "--pins: CS must be driven, but D7 only reads on the CH341A; give CS one of D0 to D5" \
        --no-device -- "$A" --pins=cs=D7
    ftdi_expect_refused 2 "--pins: CS and SK share D3; give each line its own pin" --no-device -- "$A" --pins=cs=D3
    ftdi_expect_refused 2 "--pins: DO must be an input, but D5 drives DI" --no-device -- --pins=do=D5 "$A"
    ftdi_expect_refused 2 "--adapter=ch341a:VID:PID needs two hexadecimal USB ids such as ch341a:1a86:5512" \
        --no-device -- "$A:1a86:zz"
    ftdi_expect_refused 2 "unknown adapter 'ch341b' (known: --adapter=ftdi" --no-device -- --adapter=ch341b
}

usb_row_starts() {
    # A wiring of the user's without the loopback wire (the pager powered
    # from D1 and D2): found by the memory's answer, and said in one line
    # before the screen. F1 and F4 go on there: the detection and the end of
    # each transfer look for the adapter as everywhere else.
    ftdi_start --memory="$dir/pager.mem" --pins=power=D1+D2 -- "$A" --pins=power=D1+D2,loop=none
    ftdi_f1_f4_session
    e2e_wait_text "pagerprog: the CH341A 1a86:5512 at /dev/bus/usb/001/002 has no loopback"
    local notice="pagerprog: the CH341A 1a86:5512 at /dev/bus/usb/001/002 has no loopback wire (loop=none): the pager's memory answered a READ in its place"
    e2e_capture | tr -d '\n' | grep -qF "$notice" || e2e_fail "not the notice: $(e2e_capture)"
    [ "$(e2e_capture -J | grep '^pagerprog: ' | grep -vc -e '^pagerprog: adapter: ' -e '^pagerprog: F[14] ')" = 1 ] ||
        e2e_fail "not one line besides the form's end lines: $(e2e_capture -J)"
    echo "ok: a wiring without the loopback wire"
    # The stock board (CS, SK, DI, DO on the socket, nothing else) with no
    # --pins at all: the default wiring is its own, found by the memory's
    # answer without a word; F1 and F4 as everywhere.
    ftdi_start --memory="$dir/stock.mem" -- "$A"
    ftdi_f1_f4_session
    e2e_capture -J | grep '^pagerprog: ' | grep -qv -e '^pagerprog: adapter: ' -e '^pagerprog: F[14] ' &&
        e2e_fail "the stock board said something besides the form's end lines: $(e2e_capture -J)"
    cmp -s "$dir/stock.mem" "$dir/pager.mem" || e2e_fail "the stock board's F1 stored another memory"
    echo "ok: the stock board with no --pins"
}
