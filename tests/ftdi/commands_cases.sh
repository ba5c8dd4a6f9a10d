# The FTDI row's own cases of tests/usb/test_commands.sh (sourced there; $D,
# $A as there).

# The 256 READs go in groups of words, each group one exchange: 24 bulk OUT at
# most, and 7 around them (the loopback at open, power and the adapter's
# check, the lines left idle at the end). One exchange a word would be 263.
usb_row_read_checks() {
    urbs=$(ftdi_stat "$D/read.stats" out_urbs)
    echo "read: $urbs bulk OUT transfers"
    [ "$urbs" -le $((24 + 7)) ] || e2e_fail "the read took $urbs bulk OUT transfers, more than 24 + 7"
}

# The same read on a chip that clocked 8 times faster than the data sheets
# give breaks the slow part's limits, and the emulated part says so: the
# checks of the AC limits are real ones.
usb_row_cases() {
    e2e_run --memory="$D/usb.mem" --clock-factor=8 --stats="$D/fast.stats" -- read "$A"
    [ "$(ftdi_stat "$D/fast.stats" violations)" -gt 0 ] ||
        e2e_fail "a bit-bang clock 8 times too fast broke no AC limit: $(cat "$D/fast.stats")"
    grep -q '^violation_summary .*tPD' "$D/fast.stats" || e2e_fail "no tPD violation: $(cat "$D/fast.stats")"
}

# 15 ms cycles: only the first word's poll carries on in exchanges of its own.
usb_row_slow_checks() {
    polls=$(ftdi_stat "$1" quiet_out_urbs)
    echo "15 ms cycles: $polls poll exchanges for 256 words"
    [ "$polls" -le 16 ] || e2e_fail "$polls poll exchanges for 256 words of 15 ms"
}
