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

ftdi_form_matches_parallel ftdi "FTDI adapter" bit-bang

# The USB exchanges of the session: 768 words read (F1's backup read, the
# write's read-back and F4), each read in groups of words at one exchange a
# group, 24 at most; 256 words written, each frame going out with its ready
# poll, asked ahead as far as the last poll needed: only the first word has to
# carry on its poll (256, 512, 1024 samples ahead).
out=$(ftdi_stat "$dir/usb.stats" out_urbs)
quiet=$(ftdi_stat "$dir/usb.stats" quiet_out_urbs)
echo "exchanges: $out, of which poll only: $quiet"
[ "$quiet" -le 8 ] || e2e_fail "$quiet exchanges carried on a poll for 256 words"
[ "$out" -le $((768 + 256 + quiet + 16)) ] || e2e_fail "$out exchanges in all"
[ "$out" -le $((3 * 24 + 256 + quiet + 16)) ] ||
    e2e_fail "$out exchanges in all: the backup read, the read-back and F4 are not in groups of words"
echo PASS
