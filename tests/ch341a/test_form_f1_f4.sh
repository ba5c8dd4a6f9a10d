#!/bin/bash
# The form's F1 and F4 on a CH341A programmer (emulated at the USB level,
# reached through the real libusb): the same keys as on the simulated parallel
# port give the same memory file, the emulated slow part sees 256 write cycles
# and no AC limit broken, and the traces of both decode with sigrok to the same
# instructions, addresses and data. The USB traffic is gathered: a word read
# takes one exchange, a word written one (its frame and its ready poll asked
# ahead together).
set -u
. "$(dirname "$0")/lib.sh"
ch341a_init "$1" "$2"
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

ftdi_start --memory="$dir/usb.mem" --stats="$dir/usb.stats" -- --adapter=ch341a --trace="$dir/usb.vcd"
session
e2e_start --simulate="$dir/lpt.mem" --trace="$dir/lpt.vcd"
session

cmp "$dir/usb.mem" "$dir/lpt.mem" || e2e_fail "F1 on the CH341A stored another memory"
[ "$(ftdi_stat "$dir/usb.stats" write_cycles)" = 256 ] || e2e_fail "not 256 write cycles"
# The emulated memory is a slow part and checks every AC limit of its class
# on the chip's clock, each sub-command at its measured time: none broken.
[ "$(ftdi_stat "$dir/usb.stats" violations)" = 0 ] ||
    e2e_fail "the UIO stream broke the slow class: $(grep violation "$dir/usb.stats")"

usb=$(ftdi_decode "$dir/usb.vcd") || e2e_fail "sigrok-cli failed on the CH341A trace: $usb"
lpt=$(ftdi_decode "$dir/lpt.vcd") || e2e_fail "sigrok-cli failed on the parallel trace: $lpt"
grep -i warn <<<"$usb" | head -3 | grep . && e2e_fail "the CH341A trace decoded with warnings"
instructions() { grep '^eeprom93xx-1: ' <<<"$1"; }
[ "$(instructions "$usb" | wc -l)" -gt 2000 ] || e2e_fail "the CH341A trace holds too few instructions"
diff <(instructions "$lpt") <(instructions "$usb") >"$dir/diff" ||
    e2e_fail "the traces decode to different instructions: $(head -5 "$dir/diff")"
[ "$(grep -c '^microwire-1: Busy$' <<<"$usb")" = 256 ] || e2e_fail "not one busy poll per word written"

# The exchanges: 768 words read (F1's backup read, the write's read-back and
# F4), one each, and the detection's few; 256 words written, each frame with
# its ready poll in one exchange once the first word has shown the part's
# cycle.
out=$(ftdi_stat "$dir/usb.stats" out_transfers)
echo "exchanges: $out"
[ "$out" -le $((768 + 256 + 32)) ] || e2e_fail "$out exchanges in all"
echo PASS
