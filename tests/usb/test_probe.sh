#!/bin/bash
# probe and a write on a USB adapter (emulated through umockdev, the real
# libusb) with the pager programmed: every check of probe ok, the time of an
# exchange by the wall clock, the memory untouched. Where no memory answers
# (the row's own way: the FTDI's DO wired to nothing, the CH341A's socket
# without a pager), write refuses with the no-memory line, status 1, the
# memory untouched, and probe says the same of the memory. The row's own
# cases (tests/ADAPTER/probe_cases.sh) run beside them.
#   test_probe.sh ADAPTER PAGERPROG EMULATOR
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
usb_init "$1" "$2" "$3"
D=$E2E_DIR
A=--adapter=$USB_ADAPTER
NO_MEMORY="no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins"
. "$here/../$USB_ADAPTER/probe_cases.sh"

# No parallel port nor device node of this machine is seen.
E2E_ENV=(PAGERPROG_PARPORT_ROOT="$D/none" PAGERPROG_DEV_ROOT="$D/none")

printf 'address_a = 1234567\n' >"$D/a.profile"
python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff" * 512)' "$D/blank.bin"
python3 -c 'import sys; b = bytearray(range(256)) * 2; b[24:26] = b"\xa5\x5a"; open(sys.argv[1], "wb").write(b)' "$D/image.bin"
e2e_run --memory="$D/usb.mem" -- program "$D/a.profile" --force --quiet "$A"
[ "$rc" = 0 ] || e2e_fail "program: status $rc; $(cat "$D/err")"
cp "$D/usb.mem" "$D/kept.mem"

# usb_probe_no_memory WHAT ADAPTER_LINE EMU_ARGS... -- ARGS...: with no memory
# answering (WHAT), write names its adapter (ADAPTER_LINE, a regular
# expression) and refuses with the no-memory line, the memory untouched;
# probe says the same of the memory.
usb_probe_no_memory() {
    local what=$1 adapter_line=$2
    shift 2
    e2e_split "$@"
    e2e_run --memory="$D/usb.mem" "${emu_args[@]}" -- write "$D/image.bin" "$A" "${prog_args[@]}"
    [ "$rc" = 1 ] || e2e_fail "write, $what: status $rc; $(cat "$D/err")"
    head -1 "$D/err" | grep -qxE "pagerprog: adapter: $adapter_line" ||
        e2e_fail "write does not name its adapter: $(cat "$D/err")"
    [ "$(tail -1 "$D/err")" = "pagerprog: $NO_MEMORY" ] && [ "$(wc -l <"$D/err")" = 2 ] ||
        e2e_fail "write, $what: '$(cat "$D/err")'"
    cmp -s "$D/usb.mem" "$D/kept.mem" || e2e_fail "write with $what changed the memory"
    e2e_run --memory="$D/usb.mem" "${emu_args[@]}" -- probe "$A" "${prog_args[@]}"
    [ "$rc" = 1 ] || e2e_fail "probe, $what: status $rc"
    [ "$(sed -n 3p "$D/out")" = "memory: $NO_MEMORY" ] || e2e_fail "probe, $what: $(cat "$D/out")"
}
usb_row_no_memory

# --- wired: every check ok, the time of an exchange by the wall clock -------
e2e_run --memory="$D/usb.mem" -- probe "$A"
[ "$rc" = 0 ] || e2e_fail "probe: status $rc; $(cat "$D/out") $(cat "$D/err")"
[ "$(sed -n 3,5p "$D/out")" = "memory: ok, it answers a READ with its dummy 0
ready: ok, not busy
pager address: A 1234567" ] || e2e_fail "probe: $(cat "$D/out")"
sed -n 6p "$D/out" | grep -qE '^timing: one USB exchange takes [0-9]+ (ns|us); .*--bus=slow' ||
    e2e_fail "probe's timing: $(sed -n 6p "$D/out")"
cmp -s "$D/usb.mem" "$D/kept.mem" || e2e_fail "probe changed the memory"
usb_row_probe_lines

usb_row_cases
echo PASS
