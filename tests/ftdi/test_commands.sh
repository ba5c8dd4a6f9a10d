#!/bin/bash
# The commands on an FTDI adapter (the FT232R emulated through umockdev, the
# real libftdi1 and libusb): program leaves the memory the same program leaves
# on the simulated parallel port; read gives the memory as an image in a few
# exchanges, and its trace decodes to the 256 words read; write then verify; a changed word makes
# verify fail; the adapter pulled during a write ends it with status 1 and one
# line that says so, the words before the pull stored and nothing after.
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
ftdi_init "$1" "$2"
D=$E2E_DIR
check() { python3 "$here/../e2e/memory_check.py" "$@"; }

# --- program: the same memory as on the simulated parallel port ---------------
usb_program_as_on_the_port ftdi "the FTDI adapter"

# --- read -o: the memory as an image, the settings printed; its trace --------
e2e_run --memory="$D/usb.mem" --stats="$D/read.stats" -- read --adapter=ftdi -o "$D/image.bin" --trace="$D/read.vcd"
e2e_expect_rc 0 "read"
cmp -s "$D/image.bin" "$D/usb.mem" || e2e_fail "the image read differs from the memory"
[ "$(ftdi_stat "$D/read.stats" violations)" = 0 ] || e2e_fail "the read broke AC limits: $(cat "$D/read.stats")"
# The 256 READs go in groups of words, each group one exchange: 24 bulk OUT at
# most, and 7 around them (the loopback at open, power and the adapter's
# check, the lines left idle at the end). One exchange a word would be 263.
urbs=$(ftdi_stat "$D/read.stats" out_urbs)
echo "read: $urbs bulk OUT transfers"
[ "$urbs" -le $((24 + 7)) ] || e2e_fail "the read took $urbs bulk OUT transfers, more than 24 + 7"
grep -qxF "address_b = 1765432" "$D/out" || e2e_fail "read does not print the settings: $(cat "$D/out")"
dec=$(ftdi_decode "$D/read.vcd") || e2e_fail "sigrok-cli failed: $dec"
[ "$(grep -c '^eeprom93xx-1: Read word$' <<<"$dec")" = 256 ] || e2e_fail "the read's trace holds not 256 reads"
decimal() { while read -r _ _ hex; do echo $((hex)); done; }
file_words=$(od -An -v -tu2 --endian=little "$D/usb.mem" | tr -s ' \n' '\n' | grep -v '^$')
read_words=$(grep -E '^eeprom93xx-1: Data: ' <<<"$dec" | decimal)
[ "$read_words" = "$file_words" ] || e2e_fail "the read's trace decodes to other words than the memory holds"

# --- write, verify -------------------------------------------------------------
cp "$D/image.bin" "$D/changed.bin"
e2e_set_word "$D/changed.bin" 3 0x0BEE # part of address B
e2e_run --memory="$D/usb.mem" -- write "$D/changed.bin" --adapter=ftdi
e2e_expect_rc 0 "write"
cmp -s "$D/changed.bin" "$D/usb.mem" || e2e_fail "write did not store the image"
e2e_run --memory="$D/usb.mem" -- verify "$D/changed.bin" --adapter=ftdi
e2e_expect_rc 0 "verify of what was written"
e2e_run --memory="$D/usb.mem" -- verify "$D/image.bin" --adapter=ftdi
e2e_expect_rc 3 "verify against an image that differs"

# The same read on a chip that clocked 8 times faster than the data sheets
# give breaks the slow part's limits, and the emulated part says so: the
# check above is a real one.
e2e_run --memory="$D/usb.mem" --clock-factor=8 --stats="$D/fast.stats" -- read --adapter=ftdi
[ "$(ftdi_stat "$D/fast.stats" violations)" -gt 0 ] ||
    e2e_fail "a bit-bang clock 8 times too fast broke no AC limit: $(cat "$D/fast.stats")"
grep -q '^violation_summary .*tPD' "$D/fast.stats" || e2e_fail "no tPD violation: $(cat "$D/fast.stats")"

# --- a slow part's 15 ms write cycles: once the first word has shown the cycle,
# every frame and its whole poll go in one exchange ----------------------------
cp "$D/usb.mem" "$D/slow.mem"
e2e_run --memory="$D/slow.mem" --write-cycle-us=15000 --stats="$D/slow.stats" -- \
    write "$D/image.bin" --adapter=ftdi
e2e_expect_rc 0 "write to a part with 15 ms cycles"
cmp -s "$D/image.bin" "$D/slow.mem" || e2e_fail "the slow part does not hold the image"
polls=$(ftdi_stat "$D/slow.stats" quiet_out_urbs)
echo "15 ms cycles: $polls poll exchanges for 256 words"
[ "$polls" -le 16 ] || e2e_fail "$polls poll exchanges for 256 words of 15 ms"
[ "$(ftdi_stat "$D/slow.stats" violations)" = 0 ] || e2e_fail "AC limits broken: $(cat "$D/slow.stats")"

# --- the adapter pulled during a write ----------------------------------------
cp "$D/lpt.mem" "$D/blank.mem"
e2e_blank "$D/blank.mem"
e2e_run --memory="$D/blank.mem" --unplug-after=150000 -- write "$D/changed.bin" --adapter=ftdi
e2e_expect_rc 1 "write with the adapter pulled"
[ "$(grep -c 'stopped answering (unplugged?)' "$D/err")" = 1 ] ||
    e2e_fail "not one line saying the adapter stopped answering: $(cat "$D/err")"
k=$(check prefix "$D/blank.mem" "$D/changed.bin" 1) || e2e_fail "the pulled write is not a clean prefix"
[ "$k" -lt 256 ] || e2e_fail "all words stored although the adapter was pulled"
echo "pulled write: $k words stored; stderr: $(tail -1 "$D/err")"
echo PASS
