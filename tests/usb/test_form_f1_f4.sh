#!/bin/bash
# The form's F1 and F4 on a USB adapter (emulated at the USB level, reached
# through the real libusb): the same keys as on the simulated parallel port
# give the same memory file, the emulated slow part sees 256 write cycles and
# no AC limit broken by the adapter's stream, and the trace holds every
# selection and an RD mark at each sample. The FTDI's and the CH341A's traces
# decode with sigrok to the port's instructions, one busy poll per word
# written; the CH347 runs on each place its engine may read MISO at (found at
# open), SK at 218.75 kHz. The USB traffic is gathered: a word written takes
# one exchange (its frame and its ready poll asked ahead together, once the
# first word has shown the part's cycle), reads go in groups of words.
#   test_form_f1_f4.sh ADAPTER PAGERPROG EMULATOR
set -u
. "$(dirname "$0")/lib.sh"
usb_init "$1" "$2" "$3"
dir=$E2E_DIR

# The row's stream (in the messages), the emulator's variants.
case $USB_ADAPTER in
ftdi) stream=bit-bang variants=("") ;;
ch341a) stream=UIO variants=("") ;;
ch347) stream=SPI variants=("" --sample-late) ;;
esac

e2e_start --simulate="$dir/lpt.mem" --trace="$dir/lpt.vcd"
ftdi_f1_f4_session
for late in "${variants[@]}"; do
    what="the $USB_DEVICE${late:+ ($late)}"
    rm -f "$dir/usb.mem"
    ftdi_start $late --memory="$dir/usb.mem" --stats="$dir/usb.stats" -- --adapter="$USB_ADAPTER" \
        --trace="$dir/usb.vcd"
    ftdi_f1_f4_session
    cmp "$dir/usb.mem" "$dir/lpt.mem" || e2e_fail "F1 on $what stored another memory"
    [ "$(ftdi_stat "$dir/usb.stats" write_cycles)" = 256 ] || e2e_fail "not 256 write cycles on $what"
    # The emulated memory is a slow part and checks every AC limit of its
    # class (SK high and low, the clock rate, CS setup and low, DI setup and
    # hold, DO and status valid) against the adapter's clock: none broken.
    [ "$(ftdi_stat "$dir/usb.stats" violations)" = 0 ] ||
        e2e_fail "the $stream stream broke the slow class: $(grep violation "$dir/usb.stats")"
    # The trace holds every selection: CS rose for each word written and its
    # poll, and an RD mark where the adapter read DO, each bit of every word read.
    [ "$(grep -c '^1!' "$dir/usb.vcd")" -ge 512 ] || e2e_fail "the trace of $what lacks selections"
    rd=$(awk '/\$var/ && $5 == "RD" {print $4}' "$dir/usb.vcd")
    [ -n "$rd" ] && [ "$(grep -cxF "1$rd" "$dir/usb.vcd")" -ge $((768 * 16)) ] ||
        e2e_fail "the trace of $what lacks the RD marks"

    if [ "$USB_DECODES" = 1 ]; then
        usb=$(ftdi_decode "$dir/usb.vcd") || e2e_fail "sigrok-cli failed on the trace of $what: $usb"
        lpt=$(ftdi_decode "$dir/lpt.vcd") || e2e_fail "sigrok-cli failed on the parallel trace: $lpt"
        grep -i warn <<<"$usb" | head -3 | grep . && e2e_fail "the trace of $what decoded with warnings"
        # The memory's instructions alone: the number of busy samples differs,
        # since the USB adapter samples the status more often.
        [ "$(ftdi_instructions "$usb" | wc -l)" -gt 2000 ] || e2e_fail "the trace of $what holds too few instructions"
        diff <(ftdi_instructions "$lpt") <(ftdi_instructions "$usb") >"$dir/diff" ||
            e2e_fail "the traces decode to different instructions: $(head -5 "$dir/diff")"
        # Each write polled busy, then ready.
        [ "$(grep -c '^microwire-1: Busy$' <<<"$usb")" = 256 ] || e2e_fail "not one busy poll per word written"
    fi

    # The exchanges: 768 words read (F1's backup read, the write's read-back
    # and F4), 256 words written, and the open's few.
    case $USB_ADAPTER in
    ftdi)
        # Reads in groups of words at one exchange a group, 24 at most; each
        # frame goes out with its ready poll, asked ahead as far as the last
        # poll needed: only the first word has to carry on its poll (256,
        # 512, 1024 samples ahead).
        out=$(ftdi_stat "$dir/usb.stats" out_urbs)
        quiet=$(ftdi_stat "$dir/usb.stats" quiet_out_urbs)
        echo "exchanges: $out, of which poll only: $quiet"
        [ "$quiet" -le 8 ] || e2e_fail "$quiet exchanges carried on a poll for 256 words"
        [ "$out" -le $((768 + 256 + quiet + 16)) ] || e2e_fail "$out exchanges in all"
        [ "$out" -le $((3 * 24 + 256 + quiet + 16)) ] ||
            e2e_fail "$out exchanges in all: the backup read, the read-back and F4 are not in groups of words"
        ;;
    ch341a)
        # A word read one exchange each, the detection's few.
        out=$(ftdi_stat "$dir/usb.stats" out_transfers)
        echo "exchanges: $out"
        [ "$out" -le $((768 + 256 + 32)) ] || e2e_fail "$out exchanges in all"
        ;;
    ch347)
        # 3 whole reads of 4 exchanges (64 words a READ), one transfer a word written.
        [ "$(ftdi_stat "$dir/usb.stats" clock_hz)" = 218750 ] || e2e_fail "not SK at 218.75 kHz"
        out=$(ftdi_stat "$dir/usb.stats" out_transfers)
        echo "transfers ($late): $out"
        [ "$out" -le $((3 * 4 + 256 + 24)) ] || e2e_fail "$out transfers in all"
        ;;
    esac
done
echo PASS
