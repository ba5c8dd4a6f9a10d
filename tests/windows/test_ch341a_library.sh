#!/bin/bash
# The Windows program's CH341A through WCH's library as it loads it: a
# stand-in CH341DLLA64.DLL beside the .exe (the simulated 93C66 behind the
# chip's UIO stream) under wine, held to the Linux program on the CH341A
# emulator (libusb): program, read, write and verify leave the same memory,
# print the same lines and make no more exchanges (a word an exchange); the default search and
# probe find the programmer; the programmer pulled mid-write leaves a clean
# prefix, status 1, one line and the backup; no library, no device, a device
# in use and no pager are one line each with Linux's statuses.
#   test_ch341a_library.sh WINDOWS_EXE STANDIN_DLL LINUX_PROGRAM
set -u
EXE=${1:?usage: test_ch341a_library.sh WINDOWS_EXE STANDIN_DLL LINUX_PROGRAM}
DLL=${2:?}
LINUX=${3:?}
EMU=$(dirname "$LINUX")/tests/ch341a_emu
DLL_NAME=CH341DLLA64.DLL STANDIN=PAGERPROG_CH341 NODE="CH341 device 0"
. "$(dirname "$0")/vendor_lib.sh"

# --- program, read, write, verify: as on Linux -------------------------------
commands_as_on_linux --adapter=ch341a

# --- the default search and probe --------------------------------------------
cp w-write.mem w-search.mem
win w-search read
[ "$(cat w-search.rc)" = 0 ] || fail "read with no adapter named: $(cat w-search.err)"
grep -qF "adapter: CH341A 1a86:5512 at CH341 device 0" w-search.err ||
    fail "the search does not name the CH341A: $(cat w-search.err)"
cmp -s w-search.mem w-write.mem || fail "a read changed the memory"
cp w-write.mem w-probe.mem
win w-probe probe
[ "$(cat w-probe.rc)" = 0 ] || fail "probe with no adapter named: $(cat w-probe.err)"
grep -qxF "adapter: ok, CH341A 1a86:5512 at CH341 device 0" w-probe.out ||
    fail "probe does not find the CH341A: $(cat w-probe.out)"
grep -qxF "pager address: A 1234567" w-probe.out || fail "probe: $(cat w-probe.out)"

# --- pulled out mid-write: a clean prefix, status 1, one line, the backup kept
# A pager blank but for its last word (a blank one has nothing to keep).
python3 -c 'open("start.mem","wb").write(b"\xff"*510 + b"\x01\x00")'
cp start.mem w-pull.mem
rm -rf win-state
FAULT="PAGERPROG_CH341_UNPLUG_AFTER=150" win w-pull write "Z:$D/changed.bin" --adapter=ch341a
[ "$(cat w-pull.rc)" = 1 ] || fail "pulled write: status $(cat w-pull.rc): $(cat w-pull.err)"
[ "$(grep -c 'pagerprog: the CH341A 1a86:5512 stopped answering (unplugged?); plug it in again and repeat the operation' w-pull.err)" = 1 ] ||
    fail "pulled write: not one line saying the programmer stopped answering: $(cat w-pull.err)"
pulled_cleanly w-pull changed.bin start.mem

# --- one line each, Linux's status -------------------------------------------
WIN_EXE=bare/pagerprog.exe win w-nolib read --adapter=ch341a
expect w-nolib 1 "CH341A adapters on Windows need WCH's CH341PAR driver (CH341DLLA64.DLL), which is not installed; install CH341PAR"
FAULT=PAGERPROG_CH341_NO_DEVICE=1 win w-nodev read --adapter=ch341a
lin l-nodev --no-device -- read --adapter=ch341a
expect w-nodev "$(cat l-nodev.rc)" "$(grep '^pagerprog: ' l-nodev.err)"
FAULT=PAGERPROG_CH341_IN_USE=1 win w-inuse read --adapter=ch341a
expect w-inuse 1 "the CH341A programmer 1a86:5512 at CH341 device 0 is in use by another program; end that program and try again"
cp w-write.mem w-nopager.mem
cp w-write.mem l-nopager.mem
FAULT=PAGERPROG_CH341_NO_PAGER=1 win w-nopager read --adapter=ch341a
lin l-nopager --no-pager -- read --adapter=ch341a
sed -i 's|at /dev/bus/usb/[0-9]*/[0-9]*|at CH341 device 0|g' l-nopager.err
expect w-nopager "$(cat l-nopager.rc)" "$(grep '^pagerprog: ' l-nopager.err)"
echo PASS
