#!/bin/bash
# An FTDI adapter (the FT232R emulated through umockdev) whose DO reaches no
# pin of the memory (--pins=do=D7, a pin wired to nothing): write refuses with
# the no-memory line, status 1, the memory untouched; probe says the same of
# the memory and ok of a pager wired as it should be; the listing without
# adapter options names the chip, its serial and the option that probes it.
set -u
. "$(dirname "$0")/lib.sh"
ftdi_init "$1" "$2"
D=$E2E_DIR
NO_MEMORY="no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins"

# No parallel port nor device node of this machine is seen.
E2E_ENV=(PAGERPROG_PARPORT_ROOT="$D/none" PAGERPROG_DEV_ROOT="$D/none")

printf 'address_a = 1234567\n' >"$D/a.profile"
python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff" * 512)' "$D/blank.bin"
python3 -c 'import sys; b = bytearray(range(256)) * 2; b[24:26] = b"\xa5\x5a"; open(sys.argv[1], "wb").write(b)' "$D/image.bin"
e2e_run --memory="$D/usb.mem" -- program "$D/a.profile" --force --quiet --adapter=ftdi
[ "$rc" = 0 ] || e2e_fail "program: status $rc; $(cat "$D/err")"
cp "$D/usb.mem" "$D/kept.mem"

# --- DO wired to nothing: DO floats high, as a blank memory's words would --
e2e_run --memory="$D/usb.mem" -- write "$D/image.bin" --adapter=ftdi --pins=do=D7
[ "$rc" = 1 ] || e2e_fail "write, DO unwired: status $rc; $(cat "$D/err")"
[ "$(cat "$D/err")" = "pagerprog: adapter: FTDI FT232R 0403:6001
pagerprog: $NO_MEMORY" ] || e2e_fail "write, DO unwired: '$(cat "$D/err")'"
cmp -s "$D/usb.mem" "$D/kept.mem" || e2e_fail "write with DO unwired changed the memory"
e2e_run --memory="$D/usb.mem" -- verify "$D/blank.bin" --adapter=ftdi --pins=do=D7 --quiet
[ "$rc" = 1 ] && [ "$(cat "$D/err")" = "pagerprog: $NO_MEMORY" ] ||
    e2e_fail "verify, DO unwired: status $rc, '$(cat "$D/err")'"

e2e_run --memory="$D/usb.mem" -- probe --adapter=ftdi --pins=do=D7
[ "$rc" = 1 ] || e2e_fail "probe, DO unwired: status $rc"
[ "$(sed -n 3p "$D/out")" = "memory: $NO_MEMORY" ] || e2e_fail "probe, DO unwired: $(cat "$D/out")"

# --- wired: every check ok, the time of an exchange by the wall clock -------
e2e_run --memory="$D/usb.mem" -- probe --adapter=ftdi
[ "$rc" = 0 ] || e2e_fail "probe: status $rc; $(cat "$D/out") $(cat "$D/err")"
[ "$(head -5 "$D/out")" = "adapter: ok, FTDI FT232R 0403:6001
loopback: ok
memory: ok, it answers a READ with its dummy 0
ready: ok, not busy
pager address: A 1234567" ] || e2e_fail "probe: $(cat "$D/out")"
sed -n 6p "$D/out" | grep -qE '^timing: one USB exchange takes [0-9]+ (ns|us); it holds --bus=slow and --bus=fast' ||
    e2e_fail "probe's timing: $(sed -n 6p "$D/out")"
cmp -s "$D/usb.mem" "$D/kept.mem" || e2e_fail "probe changed the memory"

# --- the listing: the chip, its serial, the option that probes it ----------
e2e_run --memory="$D/usb.mem" --serial=PGR0042 -- probe
[ "$rc" = 0 ] || e2e_fail "the listing: status $rc; $(cat "$D/err")"
grep -qxE "FTDI FT232R 0403:6001 serial PGR0042 at /dev/bus/usb/[0-9]{3}/[0-9]{3}: pagerprog probe --adapter=ftdi:0403:6001,serial=PGR0042" "$D/out" ||
    e2e_fail "the listing: $(cat "$D/out")"
[ "$(wc -l <"$D/out")" = 1 ] || e2e_fail "the listing shows more than the one chip: $(cat "$D/out")"
e2e_run --no-device -- probe
[ "$rc" = 1 ] && grep -qx "no adapter seen: .*" "$D/out" || e2e_fail "no USB device: status $rc, $(cat "$D/out")"
echo "PASS"
