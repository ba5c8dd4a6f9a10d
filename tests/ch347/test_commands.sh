#!/bin/bash
# The commands on a CH347's SPI engine (emulated through umockdev, the real
# libusb): program leaves the memory the same program leaves on the simulated
# parallel port; read gives the memory as an image in four exchanges; write
# then verify, a changed word failing verify; probe says every check ok; a
# part with 15 ms write cycles costs one exchange a word once the first has
# shown the cycle; a chip that runs one command a transfer, a CH347F and an
# engine reading MISO late work alike, found at open; the chip pulled during
# a write ends it with status 1 and one line, a clean prefix stored and the
# backup kept.
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
ch347_init "$1" "$2"
D=$E2E_DIR
check() { python3 "$here/../e2e/memory_check.py" "$@"; }

# --- program: the same memory as on the simulated parallel port ---------------
usb_program_as_on_the_port ch347 "the CH347"

# --- read -o: the memory as an image in 4 exchanges (64 words a READ) ---------
e2e_run --memory="$D/usb.mem" --stats="$D/read.stats" -- read --adapter=ch347 -o "$D/image.bin"
e2e_expect_rc 0 "read"
cmp -s "$D/image.bin" "$D/usb.mem" || e2e_fail "the image read differs from the memory"
grep -qxF "address_b = 1765432" "$D/out" || e2e_fail "read does not print the settings: $(cat "$D/out")"
grep -qF "pagerprog: adapter: CH347T 1a86:55db at /dev/bus/usb/001/002" "$D/err" ||
    e2e_fail "read does not name the adapter: $(cat "$D/err")"
reads=$(ftdi_stat "$D/read.stats" in_urbs)
echo "read: $reads IN transfers (the open's 6, the detection's, 4 for the memory)"
[ "$reads" -le 12 ] || e2e_fail "$reads IN transfers for a whole read"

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

# --- write, verify, dump, probe ------------------------------------------------
cp "$D/image.bin" "$D/changed.bin"
e2e_set_word "$D/changed.bin" 3 0x0BEE
e2e_run --memory="$D/usb.mem" -- write "$D/changed.bin" --adapter=ch347
e2e_expect_rc 0 "write"
cmp -s "$D/changed.bin" "$D/usb.mem" || e2e_fail "write did not store the image"
e2e_run --memory="$D/usb.mem" -- verify "$D/changed.bin" --adapter=ch347
e2e_expect_rc 0 "verify of what was written"
e2e_run --memory="$D/usb.mem" -- verify "$D/image.bin" --adapter=ch347
e2e_expect_rc 3 "verify against an image that differs"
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

# --- a slow part's 15 ms write cycles ------------------------------------------
e2e_blank "$D/slow.mem"
e2e_run --memory="$D/slow.mem" --write-cycle-us=15000 --stats="$D/slow.stats" -- \
    write "$D/image.bin" --adapter=ch347 --force
e2e_expect_rc 0 "write to a part with 15 ms cycles"
cmp -s "$D/image.bin" "$D/slow.mem" || e2e_fail "the slow part does not hold the image"
[ "$(ftdi_stat "$D/slow.stats" violations)" = 0 ] || e2e_fail "AC limits broken: $(cat "$D/slow.stats")"
out=$(ftdi_stat "$D/slow.stats" out_transfers)
echo "15 ms cycles: $out transfers"
[ "$out" -le $((256 + 40)) ] || e2e_fail "$out transfers for a write of 256 words"

# --- the chip pulled during a write: a clean prefix, status 1, backup kept ---
e2e_blank "$D/blank.mem"
e2e_run --memory="$D/blank.mem" --unplug-after=150 -- write "$D/changed.bin" --adapter=ch347 --force
e2e_expect_rc 1 "write with the chip pulled"
[ "$(grep -c 'pagerprog: the CH347T 1a86:55db stopped answering (unplugged?); plug it in again and repeat the operation' "$D/err")" = 1 ] ||
    e2e_fail "not one line saying the chip stopped answering: $(cat "$D/err")"
k=$(check prefix "$D/blank.mem" "$D/changed.bin" 1) || e2e_fail "the pulled write is not a clean prefix"
[ "$k" -gt 0 ] && [ "$k" -lt 256 ] || e2e_fail "$k words stored although the chip was pulled mid-write"
backup=$(ls "$E2E_BACKUPS"/*.bin 2>/dev/null | head -1)
[ -n "$backup" ] || e2e_fail "no backup kept"
echo "pulled write: $k words stored; backups: $(e2e_backups); stderr: $(tail -1 "$D/err")"
echo PASS
