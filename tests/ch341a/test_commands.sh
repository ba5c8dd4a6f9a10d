#!/bin/bash
# The commands on a CH341A programmer (emulated through umockdev, the real
# libusb): program leaves the memory the same program leaves on the simulated
# parallel port; read gives the memory as an image, and its trace decodes to
# the 256 words read; write then verify; a changed word makes verify fail; a
# part with 15 ms write cycles costs one exchange a word once the first has
# shown the cycle; the programmer pulled during a write ends it with status 1
# and one line that says so, the words before the pull stored and nothing
# after; power=none (the pager on the programmer's rail) works the same.
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
ch341a_init "$1" "$2"
D=$E2E_DIR
check() { python3 "$here/../e2e/memory_check.py" "$@"; }

# --- program: the same memory as on the simulated parallel port ---------------
usb_program_as_on_the_port ch341a "the CH341A"

# --- read -o: the memory as an image, the settings printed; its trace --------
e2e_run --memory="$D/usb.mem" --stats="$D/read.stats" -- read --adapter=ch341a -o "$D/image.bin" --trace="$D/read.vcd"
e2e_expect_rc 0 "read"
cmp -s "$D/image.bin" "$D/usb.mem" || e2e_fail "the image read differs from the memory"
[ "$(ftdi_stat "$D/read.stats" violations)" = 0 ] || e2e_fail "the read broke AC limits: $(cat "$D/read.stats")"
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
e2e_run --memory="$D/usb.mem" -- write "$D/changed.bin" --adapter=ch341a
e2e_expect_rc 0 "write"
cmp -s "$D/changed.bin" "$D/usb.mem" || e2e_fail "write did not store the image"
e2e_run --memory="$D/usb.mem" -- verify "$D/changed.bin" --adapter=ch341a
e2e_expect_rc 0 "verify of what was written"
e2e_run --memory="$D/usb.mem" -- verify "$D/image.bin" --adapter=ch341a
e2e_expect_rc 3 "verify against an image that differs"
# The pager on the programmer's rail: no power pins, the same work.
e2e_run --memory="$D/usb.mem" -- verify "$D/changed.bin" --adapter=ch341a --pins=power=none
e2e_expect_rc 0 "verify with power=none"

# Every phase is held by the stream's waits alone: a chip whose sub-commands
# took no time at all still keeps the slow class, writing and reading.
cp "$D/usb.mem" "$D/quick.mem"
e2e_run --memory="$D/quick.mem" --command-ns=0 --stats="$D/quick.stats" -- write "$D/image.bin" --adapter=ch341a
e2e_expect_rc 0 "write on a chip whose sub-commands take no time"
cmp -s "$D/image.bin" "$D/quick.mem" || e2e_fail "the write on a quick chip stored another memory"
[ "$(ftdi_stat "$D/quick.stats" violations)" = 0 ] ||
    e2e_fail "the waits alone do not hold the slow class: $(grep violation "$D/quick.stats")"

# A chip that runs 4 times faster than measured breaks the slow part's
# limits, and the emulated part says so: the checks above are real ones.
e2e_run --memory="$D/usb.mem" --clock-factor=4 --stats="$D/fast.stats" -- read --adapter=ch341a
[ "$(ftdi_stat "$D/fast.stats" violations)" -gt 0 ] ||
    e2e_fail "a chip 4 times too fast broke no AC limit: $(cat "$D/fast.stats")"

# --- a slow part's 15 ms write cycles: once the first word has shown the cycle,
# every frame and its whole poll go in one exchange ----------------------------
e2e_blank "$D/slow.mem"
e2e_run --memory="$D/slow.mem" --write-cycle-us=15000 --stats="$D/slow.stats" -- \
    write "$D/image.bin" --all --adapter=ch341a
e2e_expect_rc 0 "write to a part with 15 ms cycles"
cmp -s "$D/image.bin" "$D/slow.mem" || e2e_fail "the slow part does not hold the image"
[ "$(ftdi_stat "$D/slow.stats" write_cycles)" = 256 ] || e2e_fail "not 256 write cycles"
[ "$(ftdi_stat "$D/slow.stats" violations)" = 0 ] || e2e_fail "AC limits broken: $(cat "$D/slow.stats")"
# The write's exchanges: 256 words read before (what the write changes) and
# after (its check), the detection's few, and one a word written; its first
# word's poll carries on a few times.
out=$(ftdi_stat "$D/slow.stats" out_transfers)
echo "15 ms cycles: $out exchanges"
[ "$out" -le $((256 + 256 + 256 + 40)) ] || e2e_fail "$out exchanges for a write of 256 words"

# --- the programmer pulled during a write ------------------------------------
# (the read before the write is a couple of dozen exchanges, each word written one)
e2e_blank "$D/blank.mem"
e2e_run --memory="$D/blank.mem" --unplug-after=150 -- write "$D/changed.bin" --adapter=ch341a
e2e_expect_rc 1 "write with the programmer pulled"
[ "$(grep -c 'pagerprog: the CH341A 1a86:5512 stopped answering (unplugged?); plug it in again and repeat the operation' "$D/err")" = 1 ] ||
    e2e_fail "not one line saying the programmer stopped answering: $(cat "$D/err")"
k=$(check prefix "$D/blank.mem" "$D/changed.bin" 1) || e2e_fail "the pulled write is not a clean prefix"
[ "$k" -gt 0 ] && [ "$k" -lt 256 ] || e2e_fail "$k words stored although the programmer was pulled mid-write"
echo "pulled write: $k words stored; stderr: $(tail -1 "$D/err")"
echo PASS
