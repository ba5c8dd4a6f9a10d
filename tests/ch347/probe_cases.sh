# The CH347 row's own cases of tests/usb/test_probe.sh (sourced there; $D,
# $A as there): probe's adapter line and its SPI clock. Its open reads the
# memory, so no memory answering ends the open (its errors cases hold that
# line); the search that finds it is in its commands and errors cases.
usb_row_no_memory() { :; }
usb_row_probe_lines() {
    head -1 "$D/out" | grep -qxF "adapter: ok, CH347T 1a86:55db at /dev/bus/usb/001/002" ||
        e2e_fail "probe: $(cat "$D/out")"
    sed -n 6p "$D/out" | grep -qF "; its SPI engine runs SK at 218.75 kHz, for --bus=slow" ||
        e2e_fail "probe's timing: $(sed -n 6p "$D/out")"
}
usb_row_cases() { :; }
