#!/bin/bash
# The form's F1 and F4 on an FTDI adapter (an FT232R emulated at the USB level,
# reached through the real libftdi1 and libusb): the same keys as on the
# simulated parallel port give the same memory file, and the traces of both
# decode with sigrok to the same instructions, addresses and data. The USB
# traffic is gathered: a word read takes one exchange, a word written one (its
# frame and ready poll together), not one per sample.
set -u
. "$(dirname "$0")/lib.sh"
ftdi_init "$1" "$2"
dir=$E2E_DIR

# The settings, then F1, then F4; Esc.
session() {
    ftdi_enter_settings
    e2e_keys F1
    e2e_wait_at 20 1 "    Write OK! Press any key to continus"
    e2e_keys Enter
    e2e_wait_row_blank 20
    e2e_keys F4
    e2e_wait_at 20 1 "   Read OK ! Press any Key to Continus"
    e2e_keys Enter Escape
    e2e_expect_status 0
}

ftdi_start --memory="$dir/usb.mem" --stats="$dir/usb.stats" -- --adapter=ftdi --trace="$dir/usb.vcd"
session
e2e_start --simulate="$dir/lpt.mem" --trace="$dir/lpt.vcd"
session

cmp "$dir/usb.mem" "$dir/lpt.mem" || e2e_fail "F1 on the FTDI adapter stored another memory"
[ "$(ftdi_stat "$dir/usb.stats" write_cycles)" = 256 ] || e2e_fail "not 256 write cycles"
# The emulated memory is a slow part and checks every AC limit of its class
# (SK high and low, the clock rate, CS setup and low, DI setup and hold, DO
# and status valid) against the bit-bang clock: none broken.
[ "$(ftdi_stat "$dir/usb.stats" violations)" = 0 ] ||
    e2e_fail "the bit-bang stream broke the slow class: $(grep violation "$dir/usb.stats")"

usb=$(ftdi_decode "$dir/usb.vcd") || e2e_fail "sigrok-cli failed on the FTDI trace: $usb"
lpt=$(ftdi_decode "$dir/lpt.vcd") || e2e_fail "sigrok-cli failed on the parallel trace: $lpt"
grep -i warn <<<"$usb" | head -3 | grep . && e2e_fail "the FTDI trace decoded with warnings"
# The memory's instructions alone: the number of busy samples differs, since
# the USB adapter samples the status more often.
instructions() { grep '^eeprom93xx-1: ' <<<"$1"; }
[ "$(instructions "$usb" | wc -l)" -gt 2000 ] || e2e_fail "the FTDI trace holds too few instructions"
diff <(instructions "$lpt") <(instructions "$usb") >"$dir/diff" ||
    e2e_fail "the traces decode to different instructions: $(head -5 "$dir/diff")"
# Each write polled busy, then ready.
[ "$(grep -c '^microwire-1: Busy$' <<<"$usb")" = 256 ] || e2e_fail "not one busy poll per word written"

# The USB exchanges of the session: 768 words read (F1's backup read, the
# write's read-back and F4) at one exchange each; 256 words written, each frame going out with its
# ready poll, asked ahead as far as the last poll needed: only the first word
# has to carry on its poll (256, 512, 1024 samples ahead).
out=$(ftdi_stat "$dir/usb.stats" out_urbs)
quiet=$(ftdi_stat "$dir/usb.stats" quiet_out_urbs)
echo "exchanges: $out, of which poll only: $quiet"
[ "$quiet" -le 8 ] || e2e_fail "$quiet exchanges carried on a poll for 256 words"
[ "$out" -le $((768 + 256 + quiet + 16)) ] || e2e_fail "$out exchanges in all"
echo PASS
