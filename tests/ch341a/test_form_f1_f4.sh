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

ftdi_form_matches_parallel ch341a CH341A UIO

# The exchanges: 768 words read (F1's backup read, the write's read-back and
# F4), one each, and the detection's few; 256 words written, each frame with
# its ready poll in one exchange once the first word has shown the part's
# cycle.
out=$(ftdi_stat "$dir/usb.stats" out_transfers)
echo "exchanges: $out"
[ "$out" -le $((768 + 256 + 32)) ] || e2e_fail "$out exchanges in all"
echo PASS
