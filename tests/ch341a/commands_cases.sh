# The CH341A row's own cases of tests/usb/test_commands.sh (sourced there;
# $D, $A as there).

usb_row_read_checks() { :; }

usb_row_cases() {
    # The pager on the programmer's rail: no power pins, the same work.
    e2e_run --memory="$D/usb.mem" -- verify "$D/changed.bin" "$A" --pins=power=none
    e2e_expect_rc 0 "verify with power=none"

    # Every phase is held by the stream's waits alone: a chip whose
    # sub-commands took no time at all still keeps the slow class, writing
    # and reading.
    cp "$D/usb.mem" "$D/quick.mem"
    e2e_run --memory="$D/quick.mem" --command-ns=0 --stats="$D/quick.stats" -- write "$D/image.bin" "$A"
    e2e_expect_rc 0 "write on a chip whose sub-commands take no time"
    cmp -s "$D/image.bin" "$D/quick.mem" || e2e_fail "the write on a quick chip stored another memory"
    [ "$(ftdi_stat "$D/quick.stats" violations)" = 0 ] ||
        e2e_fail "the waits alone do not hold the slow class: $(grep violation "$D/quick.stats")"

    # A chip that runs 4 times faster than measured breaks the slow part's
    # limits, and the emulated part says so: the checks above are real ones.
    e2e_run --memory="$D/usb.mem" --clock-factor=4 --stats="$D/fast.stats" -- read "$A"
    [ "$(ftdi_stat "$D/fast.stats" violations)" -gt 0 ] ||
        e2e_fail "a chip 4 times too fast broke no AC limit: $(cat "$D/fast.stats")"
}

# The write's exchanges: 256 words read before (what the write changes) and
# after (its check), the detection's few, and one a word written; its first
# word's poll carries on a few times.
usb_row_slow_checks() {
    out=$(ftdi_stat "$1" out_transfers)
    echo "15 ms cycles: $out exchanges"
    [ "$out" -le $((256 + 256 + 256 + 40)) ] || e2e_fail "$out exchanges for a write of 256 words"
}
