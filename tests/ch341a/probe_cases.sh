# The CH341A row's own cases of tests/usb/test_probe.sh (sourced there; $D,
# $A, $NO_MEMORY as there): the board with the loopback wire, the stock
# board's loopback line, the search without adapter options, a chip strapped
# as a serial adapter.
wired=power=D1+D2,loop_out=D4,loop_in=D6

# A board with the loopback wire: the adapter is found without the pager.
usb_row_no_memory() {
    usb_probe_no_memory "no pager" "CH341A 1a86:5512 at /dev/bus/usb/[0-9]{3}/[0-9]{3}" \
        --no-pager --pins=$wired -- --pins=$wired
}

# On the stock board (no loopback wire) the loopback's line says what stood in for it.
usb_row_probe_lines() {
    [ "$(sed -n 2p "$D/out")" = "loopback: none on this wiring (loop=none): the pager's memory answered a READ at open in its place" ] ||
        e2e_fail "probe: $(cat "$D/out")"
    sed -n 6p "$D/out" | grep -qE '^timing: one USB exchange takes [0-9]+ (ns|us); it holds --bus=slow' ||
        e2e_fail "probe's timing: $(sed -n 6p "$D/out")"
}

usb_row_cases() {
    # A board with the loopback wire has it checked.
    e2e_run --memory="$D/usb.mem" --pins=$wired -- probe "$A" --pins=$wired
    [ "$rc" = 0 ] && [ "$(sed -n 2p "$D/out")" = "loopback: ok" ] ||
        e2e_fail "probe, a board with the loopback wire: status $rc; $(cat "$D/out")"

    # Without adapter options the search finds the programmer (no parallel
    # port answers) and probe checks it as if it had been named.
    e2e_run --memory="$D/usb.mem" -- probe
    [ "$rc" = 0 ] || e2e_fail "probe with no option: status $rc; $(cat "$D/out") $(cat "$D/err")"
    head -1 "$D/out" | grep -qxE "adapter: ok, CH341A 1a86:5512 at /dev/bus/usb/[0-9]{3}/[0-9]{3}" &&
        [ "$(sed -n 3,5p "$D/out")" = "memory: ok, it answers a READ with its dummy 0
ready: ok, not busy
pager address: A 1234567" ] || e2e_fail "probe with no option: $(cat "$D/out")"
    # A chip strapped as a serial adapter is no programmer: the listing.
    e2e_run --memory="$D/usb.mem" --serial-mode -- probe
    [ "$rc" = 0 ] || e2e_fail "the listing of a serial adapter: status $rc"
    grep -qxE "CH341 serial adapter 1a86:5523 at /dev/bus/usb/[0-9]{3}/[0-9]{3}: not in its I/O mode; set the board's mode jumper to I2C/SPI \(not UART\) and plug it in again" "$D/out" ||
        e2e_fail "the listing of a serial adapter: $(cat "$D/out")"
}
