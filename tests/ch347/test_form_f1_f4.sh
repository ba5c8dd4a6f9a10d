#!/bin/bash
# The form's F1 and F4 on a CH347's SPI engine (emulated at the USB level,
# reached through the real libusb): the same keys as on the simulated parallel
# port give the same memory file, the emulated slow part sees 256 write cycles
# and no AC limit broken by the SPI clock, on each place the engine may read
# MISO at (found at open). The USB traffic is counted: a whole read is four
# exchanges (64 words a READ), a word written one (its frame and its ready
# poll in one transfer, once the first word has shown the part's cycle).
set -u
. "$(dirname "$0")/lib.sh"
ch347_init "$1" "$2"
dir=$E2E_DIR

e2e_start --simulate="$dir/lpt.mem"
ftdi_f1_f4_session
for late in "" --sample-late; do
    rm -f "$dir/usb.mem"
    ftdi_start $late --memory="$dir/usb.mem" --stats="$dir/usb.stats" -- --adapter=ch347 \
        --trace="$dir/usb.vcd"
    ftdi_f1_f4_session
    cmp "$dir/usb.mem" "$dir/lpt.mem" || e2e_fail "F1 on the CH347 ($late) stored another memory"
    [ "$(ftdi_stat "$dir/usb.stats" write_cycles)" = 256 ] || e2e_fail "not 256 write cycles"
    [ "$(ftdi_stat "$dir/usb.stats" violations)" = 0 ] ||
        e2e_fail "the SPI clock broke the slow class: $(grep violation "$dir/usb.stats")"
    [ "$(ftdi_stat "$dir/usb.stats" clock_hz)" = 218750 ] || e2e_fail "not SK at 218.75 kHz"
    # 3 whole reads (F1's backup read, its read-back and F4) of 4 exchanges,
    # 256 words written one transfer each (frame and poll), the open's few.
    out=$(ftdi_stat "$dir/usb.stats" out_transfers)
    echo "transfers ($late): $out"
    [ "$out" -le $((3 * 4 + 256 + 24)) ] || e2e_fail "$out transfers in all"
    # The trace holds every selection: CS rose for each word written and its poll.
    [ "$(grep -c '^1!' "$dir/usb.vcd")" -ge 512 ] || e2e_fail "the trace lacks selections"
    # and an RD mark where the engine read MISO, each bit of every selection.
    rd=$(awk '/\$var/ && $5 == "RD" {print $4}' "$dir/usb.vcd")
    [ -n "$rd" ] && [ "$(grep -cxF "1$rd" "$dir/usb.vcd")" -ge $((768 * 16)) ] ||
        e2e_fail "the trace lacks the RD marks"
done
echo PASS
