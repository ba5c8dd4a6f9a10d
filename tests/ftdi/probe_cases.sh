# The FTDI row's own cases of tests/usb/test_probe.sh (sourced there; $D, $A,
# $NO_MEMORY as there).

# DO wired to nothing (--pins=do=D7): DO floats high, as a blank memory's
# words would; verify says so too.
usb_row_no_memory() {
    usb_probe_no_memory "DO unwired" "FTDI FT232R 0403:6001" -- --pins=do=D7
    e2e_run --memory="$D/usb.mem" -- verify "$D/blank.bin" "$A" --pins=do=D7 --quiet
    [ "$rc" = 1 ] && [ "$(cat "$D/err")" = "pagerprog: $NO_MEMORY" ] ||
        e2e_fail "verify, DO unwired: status $rc, '$(cat "$D/err")'"
}

# The adapter's and the loopback's lines, both timings held.
usb_row_probe_lines() {
    [ "$(head -2 "$D/out")" = "adapter: ok, FTDI FT232R 0403:6001
loopback: ok" ] || e2e_fail "probe: $(cat "$D/out")"
    sed -n 6p "$D/out" | grep -qE '^timing: one USB exchange takes [0-9]+ (ns|us); it holds --bus=slow and --bus=fast' ||
        e2e_fail "probe's timing: $(sed -n 6p "$D/out")"
}

# The listing: the chip, its serial, the option that probes it; nothing
# without a USB device.
usb_row_cases() {
    e2e_run --memory="$D/usb.mem" --serial=PGR0042 -- probe
    [ "$rc" = 0 ] || e2e_fail "the listing: status $rc; $(cat "$D/err")"
    grep -qxE "FTDI FT232R 0403:6001 serial PGR0042 at /dev/bus/usb/[0-9]{3}/[0-9]{3}: pagerprog probe --adapter=ftdi:0403:6001,serial=PGR0042" "$D/out" ||
        e2e_fail "the listing: $(cat "$D/out")"
    [ "$(wc -l <"$D/out")" = 1 ] || e2e_fail "the listing shows more than the one chip: $(cat "$D/out")"
    e2e_run --no-device -- probe
    [ "$rc" = 1 ] && grep -qx "no adapter seen: .*" "$D/out" || e2e_fail "no USB device: status $rc, $(cat "$D/out")"
}
