#!/bin/bash
# The commands on a USB adapter (emulated through umockdev, the real libusb):
# program leaves the memory the same program leaves on the simulated
# parallel port; read gives the memory as an image, the settings printed,
# within every AC limit (on a bit-bang stream its trace decodes to the 256
# words read); write then verify, a changed word failing verify; a part with
# 15 ms write cycles costs one exchange a word once the first has shown the
# cycle; the adapter pulled during a write ends it with status 1 and one line
# that says so, a clean prefix stored and the backup kept. The row's own
# cases (tests/ADAPTER/commands_cases.sh) run on the memory as written.
#   test_commands.sh ADAPTER PAGERPROG EMULATOR
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
usb_init "$1" "$2" "$3"
. "$here/../$USB_ADAPTER/commands_cases.sh"
D=$E2E_DIR
A=--adapter=$USB_ADAPTER
check() { python3 "$here/../e2e/memory_check.py" "$@"; }

# --- program: the same memory as on the simulated parallel port ---------------
usb_program_as_on_the_port "$USB_ADAPTER" "the $USB_DEVICE"

# --- read -o: the memory as an image, the settings printed; its trace --------
e2e_run --memory="$D/usb.mem" --stats="$D/read.stats" -- read "$A" -o "$D/image.bin" --trace="$D/read.vcd"
e2e_expect_rc 0 "read"
cmp -s "$D/image.bin" "$D/usb.mem" || e2e_fail "the image read differs from the memory"
[ "$(ftdi_stat "$D/read.stats" violations)" = 0 ] || e2e_fail "the read broke AC limits: $(cat "$D/read.stats")"
grep -qxF "address_b = 1765432" "$D/out" || e2e_fail "read does not print the settings: $(cat "$D/out")"
if [ "$USB_DECODES" = 1 ]; then
    dec=$(ftdi_decode "$D/read.vcd") || e2e_fail "sigrok-cli failed: $dec"
    [ "$(grep -c '^eeprom93xx-1: Read word$' <<<"$dec")" = 256 ] || e2e_fail "the read's trace holds not 256 reads"
    decimal() { while read -r _ _ hex; do echo $((hex)); done; }
    file_words=$(od -An -v -tu2 --endian=little "$D/usb.mem" | tr -s ' \n' '\n' | grep -v '^$')
    read_words=$(grep -E '^eeprom93xx-1: Data: ' <<<"$dec" | decimal)
    [ "$read_words" = "$file_words" ] || e2e_fail "the read's trace decodes to other words than the memory holds"
fi
usb_row_read_checks

# --- write, verify -------------------------------------------------------------
cp "$D/image.bin" "$D/changed.bin"
e2e_set_word "$D/changed.bin" 3 0x0BEE # part of address B
e2e_run --memory="$D/usb.mem" -- write "$D/changed.bin" "$A"
e2e_expect_rc 0 "write"
cmp -s "$D/changed.bin" "$D/usb.mem" || e2e_fail "write did not store the image"
e2e_run --memory="$D/usb.mem" -- verify "$D/changed.bin" "$A"
e2e_expect_rc 0 "verify of what was written"
e2e_run --memory="$D/usb.mem" -- verify "$D/image.bin" "$A"
e2e_expect_rc 3 "verify against an image that differs"

usb_row_cases

# --- a slow part's 15 ms write cycles: once the first word has shown the cycle,
# every frame and its whole poll go in one exchange ----------------------------
e2e_blank "$D/slow.mem"
e2e_run --memory="$D/slow.mem" --write-cycle-us=15000 --stats="$D/slow.stats" -- \
    write "$D/image.bin" --all "$A"
e2e_expect_rc 0 "write to a part with 15 ms cycles"
cmp -s "$D/image.bin" "$D/slow.mem" || e2e_fail "the slow part does not hold the image"
[ "$(ftdi_stat "$D/slow.stats" write_cycles)" = 256 ] || e2e_fail "not 256 write cycles"
[ "$(ftdi_stat "$D/slow.stats" violations)" = 0 ] || e2e_fail "AC limits broken: $(cat "$D/slow.stats")"
usb_row_slow_checks "$D/slow.stats"

# --- the adapter pulled during a write: a clean prefix, status 1 ----------------
e2e_blank "$D/blank.mem"
before=$(e2e_backups)
e2e_run --memory="$D/blank.mem" --unplug-after="$USB_PULL_AT" -- write "$D/changed.bin" "$A"
e2e_expect_rc 1 "write with the adapter pulled"
[ "$(grep -c "pagerprog: the $USB_DEVICE stopped answering (unplugged?); plug it in again and repeat the operation" "$D/err")" = 1 ] ||
    e2e_fail "not one line saying the adapter stopped answering: $(cat "$D/err")"
k=$(check prefix "$D/blank.mem" "$D/changed.bin" 1) || e2e_fail "the pulled write is not a clean prefix"
[ "$k" -gt 0 ] && [ "$k" -lt 256 ] || e2e_fail "$k words stored although the adapter was pulled mid-write"
# The pager was blank: it held nothing to keep, and the write says so.
[ "$(e2e_backups)" = "$before" ] || e2e_fail "a backup kept of a blank pager"
grep -qxF "pagerprog: blank pager: nothing to keep" "$D/err" || e2e_fail "no line for the copy: $(cat "$D/err")"
echo "pulled write: $k words stored; backups: $(e2e_backups); stderr: $(tail -1 "$D/err")"
echo PASS
