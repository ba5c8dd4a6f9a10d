# The CH347 row's own cases of tests/usb/test_commands.sh (sourced there; $D,
# $A as there): the search without adapter options, a CH341A beside it,
# dump and probe, the guesses found at open, the settings given.

# A whole read in 4 exchanges (64 words a READ), the adapter named.
usb_row_read_checks() {
    grep -qF "pagerprog: adapter: CH347T 1a86:55db at /dev/bus/usb/001/002" "$D/err" ||
        e2e_fail "read does not name the adapter: $(cat "$D/err")"
    reads=$(ftdi_stat "$D/read.stats" in_urbs)
    echo "read: $reads IN transfers (the open's 6, the detection's, 4 for the memory)"
    [ "$reads" -le 12 ] || e2e_fail "$reads IN transfers for a whole read"
}

usb_row_cases() {
    # With no adapter option the default search finds the CH347 (no parallel port
    # answers) and names it; a CH347T in another mode is not counted, and said.
    e2e_run --memory="$D/usb.mem" -- read -o "$D/found.bin"
    e2e_expect_rc 0 "read with no adapter option"
    cmp -s "$D/found.bin" "$D/usb.mem" || e2e_fail "the read the search found differs from the memory"
    grep -qF "pagerprog: adapter: CH347T 1a86:55db at /dev/bus/usb/001/002" "$D/err" ||
        e2e_fail "the search's adapter not named: $(cat "$D/err")"
    e2e_run --mode=3 --memory="$D/usb.mem" -- read
    e2e_expect_rc 1 "read with a CH347T in mode 3 and no adapter option"
    grep -qF "CH347T 1a86:55dd at /dev/bus/usb/001/002: in mode 3, not mode 1 (SPI); set its mode switch or straps for mode 1" "$D/err" &&
        grep -qF "a CH347 programmer (1a86:55db, 1a86:55de)" "$D/err" ||
        e2e_fail "the search's lines for a CH347T in mode 3: $(cat "$D/err")"

    # A CH341A beside the CH347: both count, read ends with status 2 and one line
    # each naming the option that picks it, the memory untouched; named, the
    # CH347 is used.
    cp "$D/usb.mem" "$D/before.mem"
    e2e_run --also=1a86:5512:0304 --memory="$D/usb.mem" -- read
    e2e_expect_rc 2 "read with a CH341A beside the CH347"
    grep -qF -- "--adapter=ch347:1a86:55db" "$D/err" && grep -qF -- "--adapter=ch341a" "$D/err" ||
        e2e_fail "the lines do not name both: $(cat "$D/err")"
    cmp -s "$D/before.mem" "$D/usb.mem" || e2e_fail "the memory changed"
    e2e_run --also=1a86:5512:0304 --memory="$D/usb.mem" -- read --adapter=ch347:1a86:55db
    e2e_expect_rc 0 "read naming the CH347 beside a CH341A"

    # --- dump, probe ---------------------------------------------------------------
    e2e_run --memory="$D/usb.mem" -- dump --adapter=ch347
    e2e_expect_rc 0 "dump"
    grep -q "^000: " "$D/out" && [ "$(wc -l <"$D/out")" = 32 ] || e2e_fail "dump: $(head -3 "$D/out")"
    e2e_run --memory="$D/usb.mem" -- probe --adapter=ch347
    e2e_expect_rc 0 "probe"
    for l in "adapter: ok, CH347T 1a86:55db" "memory: ok, it answers a READ with its dummy 0" \
        "ready: ok, not busy" "pager address: A 1234567" "timing: one USB exchange takes" \
        "; its SPI engine runs SK at 218.75 kHz, for --bus=slow"; do
        grep -qF "$l" "$D/out" || e2e_fail "probe does not say '$l': $(cat "$D/out")"
    done

    # --- the guesses, found at open: one command a transfer, MISO read late, a
    # CH347F; each writes and reads alike and says what it found ------------------
    for case in "--one-command|one command a transfer|CH347T" "--sample-late|MISO read at the fall|CH347T" \
        "--chip=f --firmware=0101|commands chained|CH347F 1a86:55de"; do
        IFS='|' read -r emu said chip <<<"$case"
        e2e_blank "$D/case.mem"
        # shellcheck disable=SC2086
        e2e_run $emu --memory="$D/case.mem" --stats="$D/case.stats" -- write "$D/changed.bin" --adapter=ch347 --force
        e2e_expect_rc 0 "write ($emu)"
        cmp -s "$D/changed.bin" "$D/case.mem" || e2e_fail "write ($emu) stored another memory"
        grep -qF "$said" "$D/err" && grep -qF "$chip" "$D/err" || e2e_fail "($emu) not said: $(cat "$D/err")"
        [ "$(ftdi_stat "$D/case.stats" violations)" = 0 ] || e2e_fail "($emu) AC limits broken"
        echo "ok: $emu: $(grep -c . "$D/err") lines, $(ftdi_stat "$D/case.stats" out_transfers) transfers"
    done
    # Given on the command line, the settings are used as given.
    e2e_run --one-command --memory="$D/usb.mem" -- verify "$D/changed.bin" --adapter=ch347,chain=off,sample=rise
    e2e_expect_rc 0 "verify with the settings given"
}

usb_row_slow_checks() {
    out=$(ftdi_stat "$1" out_transfers)
    echo "15 ms cycles: $out transfers"
    [ "$out" -le $((256 + 40)) ] || e2e_fail "$out transfers for a write of 256 words"
}
