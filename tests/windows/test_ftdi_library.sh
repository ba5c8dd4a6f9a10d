#!/bin/bash
# The Windows program's FTDI adapter through FTDI's D2XX library as it loads
# it: a stand-in FTD2XX.DLL beside the .exe (an FT232R's synchronous bit-bang
# on the simulated 93C66) under wine, held to the Linux program on the FTDI
# emulator (libftdi): program, read, write and verify leave the same memory,
# print the same lines and make no more exchanges (FT_Write calls), each
# answered by one FT_Read; the clock, the timeouts and the transfer sizes
# the program sets; the default search (once the configuration names the
# chip) and probe find it, and a two-port chip's ports by interface=; the adapter pulled mid-write leaves a clean
# prefix, status 1, one line and the backup; no library, no device, a device
# in use are one line each with Linux's statuses, no pager Linux's lines.
#   test_ftdi_library.sh WINDOWS_EXE STANDIN_DLL LINUX_PROGRAM
set -u
EXE=${1:?usage: test_ftdi_library.sh WINDOWS_EXE STANDIN_DLL LINUX_PROGRAM}
DLL=${2:?}
LINUX=${3:?}
EMU=$(dirname "$LINUX")/tests/ftdi_emu
DLL_NAME=FTD2XX.DLL STANDIN=PAGERPROG_FTDI NODE="FTDI device 0"
. "$(dirname "$0")/vendor_lib.sh"

# --- program, read, write, verify: as on Linux -------------------------------
commands_as_on_linux --adapter=ftdi
# Every exchange one write and one read of its answers.
for run in w-prog w-read w-write w-all; do
    [ "$(stat_of $run.stats read_calls)" = "$(stat_of $run.stats out_transfers)" ] ||
        fail "$run: $(stat_of $run.stats out_transfers) FT_Write calls, $(stat_of $run.stats read_calls) FT_Read"
done
echo "write --all: $(stat_of w-all.stats out_transfers) FT_Write and $(stat_of w-all.stats read_calls) FT_Read calls for 256 words"
# The pins at Linux's clock (FT_SetBaudRate(25000), 16 x it), reads and
# writes that give up, the latency timer and the transfers of an exchange.
for kv in baud:25000 byte_ns:2500 read_timeout_ms:1000 write_timeout_ms:1000 \
    latency_timer_ms:1 usb_in:16960 usb_out:16384 opens:1 resets:1; do
    [ "$(stat_of w-read.stats "${kv%:*}")" = "${kv#*:}" ] ||
        fail "read: ${kv%:*} $(stat_of w-read.stats "${kv%:*}"), not ${kv#*:}"
done
[ "$(stat_of w-read.stats byte_ns)" = "$(stat_of l-read.stats byte_ns)" ] ||
    fail "the bit-bang clocks differ: $(stat_of w-read.stats byte_ns) ns, $(stat_of l-read.stats byte_ns) ns on Linux"

# --- the default search and probe --------------------------------------------
# Not counted until the configuration names the chip's ids.
cp w-write.mem w-search.mem
win w-search read
[ "$(cat w-search.rc)" = 1 ] || fail "read, the FTDI chip not named: status $(cat w-search.rc)"
grep -qF "pagerprog: FTDI FT232R 0403:6001 serial PGR00001 at FTDI device 0: not counted without an adapter named" w-search.err ||
    fail "the chip seen is not named with the way to count it: $(cat w-search.err)"
mkdir -p config/pagerprog
printf 'search = ftdi:0403:6001\n' >config/pagerprog/pagerprog.conf
win w-search read
[ "$(cat w-search.rc)" = 0 ] || fail "read, the chip named in the configuration: $(cat w-search.err)"
[ "$(head -1 w-search.err)" = "pagerprog: adapter: FTDI FT232R 0403:6001 serial PGR00001" ] ||
    fail "the search does not name the FTDI chip: $(cat w-search.err)"
cmp -s w-search.mem w-write.mem || fail "a read changed the memory"
rm config/pagerprog/pagerprog.conf
cp w-write.mem w-probe.mem
win w-probe probe
[ "$(cat w-probe.rc)" = 0 ] || fail "the listing: status $(cat w-probe.rc): $(cat w-probe.err)"
grep -qxF "FTDI FT232R 0403:6001 serial PGR00001 at FTDI device 0: pagerprog probe --adapter=ftdi:0403:6001,serial=PGR00001" w-probe.out ||
    fail "the listing: $(cat w-probe.out)"
win w-probe probe --adapter=ftdi:0403:6001,serial=PGR00001
[ "$(cat w-probe.rc)" = 0 ] || fail "probe: $(cat w-probe.err)"
[ "$(head -2 w-probe.out)" = "adapter: ok, FTDI FT232R 0403:6001 serial PGR00001
loopback: ok" ] || fail "probe: $(cat w-probe.out)"
grep -qxF "pager address: A 1234567" w-probe.out || fail "probe: $(cat w-probe.out)"
FAULT=PAGERPROG_FTDI_NO_DEVICE=1 win w-probe probe
[ "$(cat w-probe.rc)" = 1 ] && grep -qx "no adapter seen: .*" w-probe.out ||
    fail "the listing without a device: status $(cat w-probe.rc), $(cat w-probe.out)"

# --- a two-port chip: each port a device of the library's list -------------
# The pager behind port B, nothing behind A.
two() { FAULT=PAGERPROG_FTDI_CHIP=FT2232H win w-two "$@"; }
cp w-write.mem w-two.mem
two read --adapter=ftdi:0403:6010,interface=B -o "Z:$D/two.bin"
[ "$(cat w-two.rc)" = 0 ] && cmp -s two.bin w-write.mem ||
    fail "the FT2232H's port B: status $(cat w-two.rc): $(cat w-two.err)"
[ "$(head -1 w-two.err)" = "pagerprog: adapter: FTDI FT2232H 0403:6010" ] ||
    fail "the FT2232H's port B: $(cat w-two.err)"
two read --adapter=ftdi:0403:6010,serial=FT2ABCD,interface=B -o "Z:$D/two.bin"
[ "$(cat w-two.rc)" = 0 ] && [ "$(head -1 w-two.err)" = "pagerprog: adapter: FTDI FT2232H 0403:6010 serial FT2ABCD" ] ||
    fail "the FT2232H by its serial: status $(cat w-two.rc): $(cat w-two.err)"
two read --adapter=ftdi:0403:6010
expect w-two 1 "the FT2232H 0403:6010 answers, but its loopback (D5 to D6) does not"
two read --adapter=ftdi:0403:6010,interface=C
expect w-two 1 "the FT2232H at FTDI device 0 has interfaces A to B, not C; name one of those"
# Counted by the configuration's port B: the chip, no note of its port A.
printf 'search = ftdi:0403:6010,interface=B\n' >config/pagerprog/pagerprog.conf
two read -o "Z:$D/two.bin"
[ "$(cat w-two.rc)" = 0 ] && ! grep -q "not counted" w-two.err &&
    [ "$(head -1 w-two.err)" = "pagerprog: adapter: FTDI FT2232H 0403:6010 serial FT2ABCD" ] ||
    fail "the search for the FT2232H's port B: status $(cat w-two.rc): $(cat w-two.err)"
rm config/pagerprog/pagerprog.conf
two probe
[ "$(cat w-two.out)" = "FTDI FT2232H 0403:6010 serial FT2ABCD at FTDI device 0: pagerprog probe --adapter=ftdi:0403:6010,serial=FT2ABCD" ] ||
    fail "the FT2232H's listing: $(cat w-two.out)"

# --- pulled out mid-write: a clean prefix, status 1, one line, the backup kept
# A pager blank but for its last word (a blank one has nothing to keep); the
# chip gone after 100000 bytes of the stream on both, some 80 words in.
python3 -c 'open("start.mem","wb").write(b"\xff"*510 + b"\x01\x00")'
cp start.mem w-pull.mem
cp start.mem l-pull.mem
rm -rf win-state lin-state
FAULT="PAGERPROG_FTDI_UNPLUG_AFTER=100000" win w-pull write "Z:$D/changed.bin" --adapter=ftdi
lin l-pull --unplug-after=100000 -- write "$D/changed.bin" --adapter=ftdi
[ "$(cat w-pull.rc)" = 1 ] && [ "$(cat l-pull.rc)" = 1 ] ||
    fail "pulled write: status $(cat w-pull.rc), $(cat l-pull.rc) on Linux: $(cat w-pull.err)"
pulled="pagerprog: the FT232R 0403:6001 stopped answering (unplugged?); plug it in again and repeat the operation"
for side in w-pull l-pull; do
    [ "$(grep -cxF "$pulled" $side.err)" = 1 ] ||
        fail "$side: not one line saying the adapter stopped answering: $(cat $side.err)"
done
pulled_cleanly w-pull changed.bin start.mem

# --- one line each, Linux's status -------------------------------------------
WIN_EXE=bare/pagerprog.exe win w-nolib read --adapter=ftdi
lin l-nodev --no-device -- read --adapter=ftdi
expect w-nolib "$(cat l-nodev.rc)" "FTDI adapters on Windows need FTDI's D2XX driver (FTD2XX.DLL), which is not installed; install FTDI's CDM driver package"
FAULT=PAGERPROG_FTDI_NO_DEVICE=1 win w-nodev read --adapter=ftdi
expect w-nodev "$(cat l-nodev.rc)" "$(grep '^pagerprog: ' l-nodev.err)"
FAULT=PAGERPROG_FTDI_IN_USE=1 win w-inuse read --adapter=ftdi
expect w-inuse 1 "the FTDI adapter 0403:6001 at FTDI device 0 is in use by another program; end that program and try again"
# The selector's refusals: Linux's lines, the device's name aside.
for sel in ,interface=B ,serial=OTHER :0403:6014 :0403:6001,interface=C; do
    win w-sel read "--adapter=ftdi$sel"
    lin l-sel -- read "--adapter=ftdi$sel"
    sed -i 's|at /dev/bus/usb/[0-9]*/[0-9]*|at FTDI device 0|g' l-sel.err
    expect w-sel "$(cat l-sel.rc)" "$(grep '^pagerprog: ' l-sel.err)"
done
cp w-write.mem w-nopager.mem
cp w-write.mem l-nopager.mem
FAULT=PAGERPROG_FTDI_NO_PAGER=1 win w-nopager read --adapter=ftdi
lin l-nopager --no-pager -- read --adapter=ftdi
same w-nopager l-nopager "no pager"
[ "$(cat w-nopager.rc)" = 1 ] && grep -qF "no memory answered on the bus" w-nopager.err ||
    fail "no pager: status $(cat w-nopager.rc): $(cat w-nopager.err)"
echo PASS
