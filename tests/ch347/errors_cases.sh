# The CH347 row's own cases of tests/usb/test_errors.sh (sourced there; $A,
# $rules, $node as there): a CH347T strapped for another mode, no memory
# answering a READ, a firmware that cannot clock slowly enough for
# --bus=slow (--bus=fast then starts), a sample= the engine contradicts,
# --pins refused, probe without adapter options, stale bytes on bulk IN at
# power-up.
no_device="pagerprog: no CH347 programmer (CH347T 1a86:55db, CH347F 1a86:55de) found on USB; plug it in, or name it with --adapter=ch347:VID:PID"
other_ids=1a86:55df
other_ids_text="pagerprog: no USB device 1a86:55df found on USB; plug the programmer in, or check its ids with lsusb"
stuck="the CH347T 1a86:55db at $node is held by a kernel driver (a CH347 SPI or I2C bridge module such as ch34x_pis) that would not let go; unload it with rmmod"
denied="pagerprog: permission denied on the CH347T 1a86:55db at $node; install contrib/udev/60-pagerprog.rules into /etc/udev/rules.d/"

usb_row_rules() {
    grep -q 'ATTR{idVendor}=="1a86", ATTR{idProduct}=="55db|55de", TAG+="uaccess"' "$rules" ||
        e2e_fail "the udev rule does not give 1a86:55db and 55de to the seat"
}

usb_row_refusals() {
    local m mode what pid slow
    for m in "0|two serial ports|55da" "2|SPI as a HID device|55dc" "3|JTAG|55dd"; do
        IFS='|' read -r mode what pid <<<"$m"
        ftdi_expect_refused 1 "the CH347T at $node (1a86:$pid) is in mode $mode ($what), not mode 1 (1a86:55db, SPI on its vendor interface); set the board's mode switch or straps (DTR1, RTS1) for mode 1" \
            --mode="$mode" -- "$A"
    done
    ftdi_expect_refused 1 "in mode 3 (JTAG)" --mode=3 -- "$A:1a86:55dd"
    ftdi_expect_refused 1 "no memory answers on the CH347T 1a86:55db at $node (no dummy 0 after a READ's address): seat the pager's memory on the 93xx adapter plate" \
        --no-pager -- "$A"
    ftdi_expect_refused 1 "(no dummy 0 after a READ's address, but it comes where sample=rise puts it: leave sample= out)" \
        -- "$A,sample=fall"
    slow="the CH347T 1a86:55db at $node (firmware 0x0240) clocks SK no slower than 468.75 kHz, above the 250 kHz a low-voltage 93C66 takes (--bus=slow, the default; firmware 0x0341 or later, or a CH347F, goes down to 218.75 kHz); --bus=fast only for a pager known to have a 5 V part"
    ftdi_expect_refused 1 "$slow" --firmware=0240 -- "$A"
    ftdi_expect_refused 1 "$slow" --firmware=0240 -- "$A" --bus=slow
}

usb_row_options() {
    ftdi_expect_refused 2 "--pins does not apply to --adapter=ch347: its SPI engine drives CS, SK and DI and reads DO on the 25xx socket's CS, SCK, MOSI and MISO (the 93xx adapter plate); leave --pins out" \
        --no-device -- "$A" --pins=cs=D0
    ftdi_expect_refused 2 "unknown setting 'chain=maybe' of --adapter=ch347 (known: sample=auto|rise|fall, chain=auto|on|off)" \
        --no-device -- "$A,chain=maybe"
    ftdi_expect_refused 2 "--adapter=ch347:VID:PID needs two hexadecimal USB ids such as ch347:1a86:55db" \
        --no-device -- "$A:1a86:zz"

    # probe without adapter options checks the chip the default search finds;
    # a CH347T in another mode is not counted: the listing names its mode and
    # the fix.
    ftdi_refused -- probe
    grep -qxF "adapter: ok, CH347T 1a86:55db at $node" <<<"$out" ||
        e2e_fail "probe does not check the CH347T: $out"
    ftdi_refused --chip=f -- probe
    grep -qxF "adapter: ok, CH347F 1a86:55de at $node" <<<"$out" ||
        e2e_fail "probe does not check the CH347F: $out"
    ftdi_refused --mode=3 -- probe
    grep -qF "CH347T 1a86:55dd at $node: in mode 3, not mode 1 (SPI); set its mode switch or straps for mode 1 and plug it in again" <<<"$out" ||
        e2e_fail "probe does not name the CH347T in mode 3: $out"
    echo "ok: probe finds the CH347"
}

usb_row_starts() {
    ftdi_expect_starts --stale=64 -- "$A"
    # A 5 V part on --bus=fast: SK at 1.875 MHz.
    ftdi_expect_starts --firmware=0240 --part=fast -- "$A" --bus=fast
}
