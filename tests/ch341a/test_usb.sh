#!/bin/bash
# The CH341A transport through the real libusb against the emulated chip (the
# simulated pager memory behind its pins): a word and the whole memory read
# back as the memory file holds them, a word written with its ready poll in
# one exchange, every phase within the slow class even when the chip's
# sub-commands take no time, the wiring given by --pins, the loopback; and each failure one line naming its fix, exit status 1: no
# programmer, other ids, no access (the udev rule), the serial mode, a kernel
# driver that keeps it, pulled out in the middle of a read (the words before
# it are right).
set -u
probe=${1:?usage: test_usb.sh CH341A_PROBE CH341A_EMU}
emu=${2:?usage: test_usb.sh CH341A_PROBE CH341A_EMU}
here=$(cd "$(dirname "$0")" && pwd)
rules=$here/../../contrib/udev/60-pagerprog.rules
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
. "$here/../ftdi/lib.sh" # e2e_fail, ftdi_stat, e2e_split

# Word n holds (n * 0x0101) ^ 0xA55A.
python3 - "$dir/mem.bin" "$dir/words.txt" <<'PY'
import struct, sys
words = [(n * 0x0101) ^ 0xA55A for n in range(256)]
open(sys.argv[1], "wb").write(b"".join(struct.pack("<H", w) for w in words))
open(sys.argv[2], "w").write("".join("%04x\n" % w for w in words))
PY

out=$("$emu" -- "$probe" open) || e2e_fail "open: $out"
[ "$out" = "opened CH341A 1a86:5512 at /dev/bus/usb/001/002, version 0x0030" ] || e2e_fail "open: $out"

out=$("$emu" --memory="$dir/mem.bin" --stats="$dir/one.stats" -- "$probe" read 7) || e2e_fail "read: $out"
[ "$out" = "word 7 0xa25d" ] || e2e_fail "word 7 read as '$out'"
[ "$(ftdi_stat "$dir/one.stats" out_transfers)" = 1 ] || e2e_fail "one word, not one exchange: $(cat "$dir/one.stats")"
[ "$(ftdi_stat "$dir/one.stats" samples)" = 16 ] || e2e_fail "one word, not 16 samples"
echo "ok: one word in one exchange"

# The whole memory, 32 words to an exchange; the chip's sub-commands at their
# measured time, and at none (the waits alone hold every phase).
for ns in 750 0; do
    "$emu" --memory="$dir/mem.bin" --command-ns=$ns --stats="$dir/all.stats" -- \
        "$probe" read-all >"$dir/all.txt" 2>"$dir/all.err" || e2e_fail "read-all: $(cat "$dir/all.err")"
    cmp -s "$dir/all.txt" "$dir/words.txt" || e2e_fail "read-all at $ns ns a sub-command: not the memory"
    [ "$(ftdi_stat "$dir/all.stats" out_transfers)" = 8 ] || e2e_fail "not 8 exchanges: $(cat "$dir/all.stats")"
    [ "$(ftdi_stat "$dir/all.stats" violations)" = 0 ] ||
        e2e_fail "AC limits broken at $ns ns: $(grep violation "$dir/all.stats")"
    # Each packet that sampled was answered by one IN transfer of its own.
    [ "$(ftdi_stat "$dir/all.stats" in_urbs)" = "$(ftdi_stat "$dir/all.stats" answers)" ] ||
        e2e_fail "IN transfers and answers differ: $(cat "$dir/all.stats")"
    [ "$(ftdi_stat "$dir/all.stats" foreign_packets)" = 0 ] || e2e_fail "packets that are not UIO streams"
done
echo "ok: the whole memory in 8 exchanges, no AC limit broken"

# All 256 words in one exchange, with 1 ms to each transfer.
"$emu" --memory="$dir/mem.bin" --latency-us=1000 --stats="$dir/big.stats" -- \
    "$probe" read-all --words=256 >"$dir/big.txt" 2>/dev/null || e2e_fail "read-all in one exchange"
cmp -s "$dir/big.txt" "$dir/words.txt" || e2e_fail "read-all in one exchange: not the memory"
[ "$(ftdi_stat "$dir/big.stats" out_transfers)" = 1 ] || e2e_fail "not one exchange: $(cat "$dir/big.stats")"
echo "ok: the whole memory in one exchange at 1 ms latency"

# A word written in one exchange, its ready poll asked ahead: stored in the
# memory file, one write cycle, no AC limit broken, ready once the cycle ends.
for cycle in 3000 15000; do
    cp "$dir/mem.bin" "$dir/w.bin"
    out=$("$emu" --memory="$dir/w.bin" --write-cycle-us=$cycle --stats="$dir/w.stats" -- \
        "$probe" write 5 0x1234) || e2e_fail "write: $out"
    [ "$(ftdi_stat "$dir/w.stats" out_transfers)" = 1 ] || e2e_fail "write: not one exchange: $(cat "$dir/w.stats")"
    [ "$(ftdi_stat "$dir/w.stats" write_cycles)" = 1 ] || e2e_fail "write: not one write cycle"
    [ "$(ftdi_stat "$dir/w.stats" violations)" = 0 ] || e2e_fail "write: $(grep violation "$dir/w.stats")"
    after=$(sed 's/.*ready after \([0-9]*\) us/\1/' <<<"$out")
    # The poll counts its waits alone; each sample adds the chip's time of
    # two sub-commands (1.5 us on 63).
    [ "$after" -ge $((cycle - cycle / 20)) ] && [ "$after" -lt $((cycle + 400)) ] ||
        e2e_fail "write cycle $cycle us: $out"
    out=$("$emu" --memory="$dir/w.bin" -- "$probe" read 5)
    [ "$out" = "word 5 0x1234" ] || e2e_fail "after the write: '$out'"
    out=$("$emu" --memory="$dir/w.bin" -- "$probe" read 6)
    [ "$out" = "word 6 0xa35c" ] || e2e_fail "the next word changed: '$out'"
done
echo "ok: a word written in one exchange, the poll asked ahead"

# A chip four times too fast breaks the slow class: the memory's checks bite.
"$emu" --memory="$dir/mem.bin" --clock-factor=4 --stats="$dir/fast.stats" -- "$probe" read 3 >/dev/null
[ "$(ftdi_stat "$dir/fast.stats" violations)" -gt 0 ] || e2e_fail "a chip 4 times too fast broke no limit"
grep -q '^violation_summary .*tPD' "$dir/fast.stats" || e2e_fail "no tPD breach: $(cat "$dir/fast.stats")"
echo "ok: a chip too fast is caught"

# The wiring: the board's and the program's agree, or the word is lost.
moved="cs=D1,power=D0+D2"
out=$("$emu" --memory="$dir/mem.bin" --pins=$moved -- "$probe" --pins=$moved read 9)
[ "$out" = "word 9 0xac53" ] || e2e_fail "moved pins: '$out'"
out=$("$emu" --memory="$dir/mem.bin" --pins=$moved -- "$probe" read 9)
[ "$out" != "word 9 0xac53" ] || e2e_fail "the word read through a CS on the wrong pin"
echo "ok: --pins moves the lines"

# The loopback of a board with the wire, and a board without one.
wired=power=D1+D2,loop_out=D4,loop_in=D6
out=$("$emu" --pins=$wired -- "$probe" --pins=$wired loopback) || e2e_fail "loopback: $out"
out=$("$emu" --pins=$wired --no-loopback -- "$probe" --pins=$wired loopback)
[ $? = 4 ] && [ "$out" = "loopback does not answer" ] || e2e_fail "no loopback wire: '$out'"
echo "ok: the loopback"

# refused TEXT EMU_ARGS... -- PROBE_ARGS...: one line holding TEXT, status 1.
refused() {
    local text=$1 emu_args prog_args rc
    shift
    e2e_split "$@"
    set -- "${prog_args[@]}"
    out=$("$emu" --memory="$dir/mem.bin" "${emu_args[@]}" -- "$probe" "$@" 2>&1 >/dev/null)
    rc=$?
    [ "$rc" = 1 ] || e2e_fail "${emu_args[*]} $*: status $rc: $out"
    [ "$(printf '%s\n' "$out" | grep -c .)" = 1 ] || e2e_fail "${emu_args[*]} $*: not one line: $out"
    grep -qF -- "$text" <<<"$out" || e2e_fail "${emu_args[*]} $*: '$out' does not say '$text'"
    echo "ok: ${emu_args[*]} $*: $out"
}
refused "ch341a_probe: no CH341A programmer (1a86:5512) found on USB; plug it in, or name it with --adapter=ch341a:VID:PID" \
    --no-device -- open
refused "ch341a_probe: no USB device 1a86:5513 found on USB; plug the programmer in, or check its ids with lsusb" \
    -- --adapter=ch341a:1a86:5513 open
refused "permission denied on the CH341A programmer 1a86:5512 at /dev/bus/usb/001/002; install contrib/udev/60-pagerprog.rules into /etc/udev/rules.d/" \
    --deny-access -- open
serial="the CH341 at /dev/bus/usb/001/002 (1a86:5523) is a CH340/CH341 USB serial adapter, not a CH341A programmer in its I/O mode (1a86:5512)"
refused "$serial" --serial-mode -- open
refused "$serial" --serial-mode -- --adapter=ch341a:1a86:5523 open
refused "is held by a kernel driver (a CH341 I2C or SPI bridge module) that would not let go; unload it with rmmod" \
    --kernel-driver=stuck -- open
out=$("$emu" --kernel-driver=detachable -- "$probe" open) || e2e_fail "a driver that lets go: $out"
echo "ok: a kernel driver that lets go"
refused "ch341a_probe: the CH341A 1a86:5512 stopped answering (unplugged?); plug it in again and repeat the operation" \
    --unplug-after=2 -- read-all
# Pulled after two exchanges: the 64 words they read are right, and no more.
"$emu" --memory="$dir/mem.bin" --unplug-after=2 -- "$probe" read-all >"$dir/part.txt" 2>/dev/null
[ "$(wc -l <"$dir/part.txt")" = 64 ] || e2e_fail "pulled: $(wc -l <"$dir/part.txt") words, not 64"
head -64 "$dir/words.txt" | cmp -s - "$dir/part.txt" || e2e_fail "pulled: the words before are wrong"
echo "ok: pulled out, the words before are right"

# The rule the permission line names gives the seat's user the programmer.
grep -q 'ATTR{idVendor}=="1a86", ATTR{idProduct}=="5512", TAG+="uaccess"' "$rules" ||
    e2e_fail "the udev rule does not give 1a86:5512 to the seat"
echo PASS
