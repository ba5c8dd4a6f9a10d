#!/bin/bash
# A CH341A programmer (emulated through umockdev, the real libusb) with no
# pager in its socket: write refuses with the no-memory line, status 1, the
# memory untouched, and probe says the same of the memory; with the pager,
# every check of probe is ok, with --adapter=ch341a and without any adapter
# option (the search finds it); on the stock board (no loopback wire) the
# loopback's line says what stood in for it. A chip strapped as a serial adapter is no
# programmer: the listing names it with the jumper that mends it.
set -u
. "$(dirname "$0")/lib.sh"
ch341a_init "$1" "$2"
D=$E2E_DIR
NO_MEMORY="no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins"

# No parallel port nor device node of this machine is seen.
E2E_ENV=(PAGERPROG_PARPORT_ROOT="$D/none" PAGERPROG_DEV_ROOT="$D/none")

printf 'address_a = 1234567\n' >"$D/a.profile"
python3 -c 'import sys; b = bytearray(range(256)) * 2; b[24:26] = b"\xa5\x5a"; open(sys.argv[1], "wb").write(b)' "$D/image.bin"
e2e_run --memory="$D/usb.mem" -- program "$D/a.profile" --force --quiet --adapter=ch341a
[ "$rc" = 0 ] || e2e_fail "program: status $rc; $(cat "$D/err")"
cp "$D/usb.mem" "$D/kept.mem"

# A board with the loopback wire: the adapter is found without the pager.
wired=power=D1+D2,loop_out=D4,loop_in=D6
e2e_run --memory="$D/usb.mem" --no-pager --pins=$wired -- write "$D/image.bin" --adapter=ch341a --pins=$wired
[ "$rc" = 1 ] || e2e_fail "write, no pager: status $rc; $(cat "$D/err")"
grep -qxE "pagerprog: adapter: CH341A 1a86:5512 at /dev/bus/usb/[0-9]{3}/[0-9]{3}" "$D/err" ||
    e2e_fail "write does not name its adapter: $(cat "$D/err")"
[ "$(tail -1 "$D/err")" = "pagerprog: $NO_MEMORY" ] && [ "$(wc -l <"$D/err")" = 2 ] ||
    e2e_fail "write, no pager: '$(cat "$D/err")'"
cmp -s "$D/usb.mem" "$D/kept.mem" || e2e_fail "write with no pager changed the memory"

e2e_run --memory="$D/usb.mem" --no-pager --pins=$wired -- probe --adapter=ch341a --pins=$wired
[ "$rc" = 1 ] || e2e_fail "probe, no pager: status $rc"
[ "$(sed -n 3p "$D/out")" = "memory: $NO_MEMORY" ] || e2e_fail "probe, no pager: $(cat "$D/out")"

e2e_run --memory="$D/usb.mem" -- probe --adapter=ch341a
[ "$rc" = 0 ] || e2e_fail "probe: status $rc; $(cat "$D/out") $(cat "$D/err")"
[ "$(sed -n 2,5p "$D/out")" = "loopback: none on this wiring (loop=none): the pager's memory answered a READ at open in its place
memory: ok, it answers a READ with its dummy 0
ready: ok, not busy
pager address: A 1234567" ] || e2e_fail "probe: $(cat "$D/out")"
sed -n 6p "$D/out" | grep -qE '^timing: one USB exchange takes [0-9]+ (ns|us); it holds --bus=slow' ||
    e2e_fail "probe's timing: $(sed -n 6p "$D/out")"
cmp -s "$D/usb.mem" "$D/kept.mem" || e2e_fail "probe changed the memory"
# A board with the loopback wire has it checked.
e2e_run --memory="$D/usb.mem" --pins=$wired -- probe --adapter=ch341a --pins=$wired
[ "$rc" = 0 ] && [ "$(sed -n 2p "$D/out")" = "loopback: ok" ] ||
    e2e_fail "probe, a board with the loopback wire: status $rc; $(cat "$D/out")"

# Without adapter options the search finds the programmer (no parallel port
# answers) and probe checks it as if it had been named.
e2e_run --memory="$D/usb.mem" -- probe
[ "$rc" = 0 ] || e2e_fail "probe with no option: status $rc; $(cat "$D/out") $(cat "$D/err")"
head -1 "$D/out" | grep -qxE "adapter: ok, CH341A 1a86:5512 at /dev/bus/usb/[0-9]{3}/[0-9]{3}" &&
    [ "$(sed -n 3,5p "$D/out")" = "memory: ok, it answers a READ with its dummy 0
ready: ok, not busy
pager address: A 1234567" ] || e2e_fail "probe with no option: $(cat "$D/out")"
# A chip strapped as a serial adapter is no programmer: the listing.
e2e_run --memory="$D/usb.mem" --serial-mode -- probe
[ "$rc" = 0 ] || e2e_fail "the listing of a serial adapter: status $rc"
grep -qxE "CH341 serial adapter 1a86:5523 at /dev/bus/usb/[0-9]{3}/[0-9]{3}: not in its I/O mode; set the board's mode jumper to I2C/SPI \(not UART\) and plug it in again" "$D/out" ||
    e2e_fail "the listing of a serial adapter: $(cat "$D/out")"
echo "PASS"
