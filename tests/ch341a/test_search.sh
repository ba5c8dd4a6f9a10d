#!/bin/bash
# The adapter found by itself. With no adapter option and no parallel port
# answering, a CH341A programmer (emulated through umockdev, the real
# libusb) is found and used by read, program and the form, and named; an
# FTDI chip (the FT232R emulator) counts only once the configuration file
# names its ids (search = ftdi:VID:PID), and until then none found names what
# was looked for and how to count the chip. adapter = and pins = in the
# configuration file choose the adapter and its wiring. Two programmers at
# once (an FT232R beside the CH341A on the emulated bus, counted): the
# commands end with status 2 and one line each with its option, the form
# shows its warning screen and the same lines after it; the command line's
# --adapter and --pins go over them; a bad setting names its file and line.
set -u
. "$(dirname "$0")/lib.sh"
ch341a_init "$1" "$2"
ftdi_emu=$(dirname "$2")/ftdi_emu
[ -x "$ftdi_emu" ] || e2e_fail "no FTDI emulator at $ftdi_emu"
D=$E2E_DIR
NO_MEMORY="no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins"
# No parallel port nor device node of this machine is seen.
mkdir -p "$D/none" "$D/config/pagerprog"
E2E_ENV=(PAGERPROG_PARPORT_ROOT="$D/none" PAGERPROG_DEV_ROOT="$D/none")
conf=$D/config/pagerprog/pagerprog.conf
printf 'address_a = 1234567\n' >"$D/a.profile"

# programs_and_reads MEMORY ADAPTER WHAT: with no adapter option, program and
# read reach the pager through the emulator's chip, and read names it as the
# pattern ADAPTER says.
programs_and_reads() {
    e2e_run --memory="$1" -- program "$D/a.profile" --force --quiet
    e2e_expect_rc 0 "program, $3"
    e2e_run --memory="$1" -- read --no-backup
    e2e_expect_rc 0 "read, $3"
    head -1 "$D/err" | grep -qxE "pagerprog: adapter: $2" ||
        e2e_fail "read, $3: not the adapter expected: $(cat "$D/err")"
    grep -qx "address_a = 1234567" "$D/out" || e2e_fail "read, $3: $(cat "$D/out")"
}

# --- the CH341A alone: no option needed --------------------------------------
programs_and_reads "$D/usb.mem" "CH341A 1a86:5512 at /dev/bus/usb/[0-9]{3}/[0-9]{3}" "the CH341A alone"
echo "ok: read and program find the CH341A"

# The form: no option, F4 reads the pager the search found.
bin=$E2E_BIN
E2E_BIN=$E2E_EMU
e2e_start -e PAGERPROG_PARPORT_ROOT="$D/none" -e PAGERPROG_DEV_ROOT="$D/none" \
    --memory="$D/usb.mem" -- "$bin"
E2E_BIN=$bin
e2e_wait_text "F6-Value Dec"
e2e_keys F4
e2e_wait_at 20 1 "   Read OK ! Press any Key to Continus"
e2e_wait_at 5 29 1234567
e2e_keys Enter Escape
e2e_expect_status 0
# Its end lines name the programmer the search found.
e2e_wait_text "pagerprog: adapter: CH341A 1a86:5512 at /dev/bus/usb/"
echo "ok: the form finds the CH341A and names it at its end"

# --- the FTDI chip: not counted until the configuration names its ids ------
E2E_EMU=$ftdi_emu
e2e_run --memory="$D/ftdi.mem" -- read --no-backup
e2e_expect_rc 1 "read, an FTDI chip not named"
[ "$(head -1 "$D/err")" = "pagerprog: no adapter found: none answers on the parallel port, and no USB programmer is plugged in (looked for a CH341A programmer (1a86:5512) or a CH347 programmer (1a86:55db, 1a86:55de)); connect one (and the pager), or name it with --port or --adapter" ] ||
    e2e_fail "read, an FTDI chip not named: $(cat "$D/err")"
grep -qE "^pagerprog: FTDI FT232R 0403:6001 serial [A-Z0-9]+ at /dev/bus/usb/[0-9]{3}/[0-9]{3}: not counted without an adapter named .*count it with 'search = ftdi:0403:6001' in the configuration file$" "$D/err" ||
    e2e_fail "the chip seen is not named with the way to count it: $(cat "$D/err")"
e2e_blank "$D/blank.mem"
cmp -s "$D/ftdi.mem" "$D/blank.mem" || e2e_fail "the search wrote to the FTDI chip's pager"

printf '# counted by the search\nsearch = ftdi:0403:6001\n' >"$conf"
programs_and_reads "$D/ftdi.mem" "FTDI FT232R 0403:6001( serial [A-Z0-9]+)?" \
    "the FTDI chip's ids in the configuration"
echo "ok: the FTDI chip counts once its ids are in the configuration"

# --- two programmers at once: the CH341A and an FT232R beside it -----------
# The FT232R here is a bystander on the same emulated bus (it enumerates with
# its ids and serial; nothing drives it): the search only looks.
E2E_EMU=$2
two=(--memory="$D/usb.mem" --also=0403:6001:0600:PGR2)
rm -f "$conf"
e2e_run "${two[@]}" -- read --no-backup
e2e_expect_rc 0 "the CH341A beside an FTDI chip not counted"
head -1 "$D/err" | grep -qE "^pagerprog: adapter: CH341A 1a86:5512 at /dev/bus/usb/001/002$" ||
    e2e_fail "the CH341A beside an uncounted FTDI chip: $(cat "$D/err")"
several="pagerprog: 2 USB programmers found and no adapter named; pick one with its option (or adapter = ... in the configuration file):
pagerprog: --adapter=ftdi:0403:6001,serial=PGR2 for the FTDI FT232R 0403:6001 serial PGR2 at /dev/bus/usb/001/003
pagerprog: --adapter=ch341a for the CH341A 1a86:5512 at /dev/bus/usb/001/002"
printf 'search = ftdi:0403:6001\n' >"$conf"
cp "$D/usb.mem" "$D/kept.mem"
for cmd in read probe "write $D/kept.mem"; do
    e2e_run "${two[@]}" -- $cmd
    e2e_expect_rc 2 "$cmd with two programmers"
    [ "$(cat "$D/err")" = "$several" ] || e2e_fail "$cmd with two programmers: '$(cat "$D/err")'"
done
cmp -s "$D/usb.mem" "$D/kept.mem" || e2e_fail "a command with two programmers touched the memory"
e2e_run "${two[@]}" -- read --no-backup --adapter=ch341a
e2e_expect_rc 0 "the option that picks the CH341A"
# The form: the warning screen as ever, the same lines after it.
bin=$E2E_BIN
E2E_BIN=$E2E_EMU
e2e_start -e PAGERPROG_PARPORT_ROOT="$D/none" -e PAGERPROG_DEV_ROOT="$D/none" "${two[@]}" -- "$bin"
E2E_BIN=$bin
e2e_expect_status 0
e2e_capture | grep -q "Please connect the Quorvex and Computer parallel Port" ||
    e2e_fail "no warning screen: $(e2e_capture)"
[ "$(e2e_capture -J | grep '^pagerprog: ')" = "$several" ] || e2e_fail "the form's lines: $(e2e_capture -J)"
echo "ok: two programmers: status 2 naming both, the form's warning screen"

# --- adapter = and pins = in the configuration; the command line over them --
E2E_EMU=$ftdi_emu
printf 'adapter = ch341a\n' >"$conf"
e2e_run --memory="$D/ftdi.mem" -- read --no-backup
e2e_expect_rc 1 "the configured CH341A, absent"
[ "$(cat "$D/err")" = "pagerprog: no CH341A programmer (1a86:5512) found on USB; plug it in, or name it with --adapter=ch341a:VID:PID" ] ||
    e2e_fail "the configured adapter was not the one looked for: $(cat "$D/err")"
e2e_run --memory="$D/ftdi.mem" -- read --no-backup --adapter=ftdi
e2e_expect_rc 0 "--adapter=ftdi over adapter = ch341a"
# The configured wiring puts DO on a pin the pager does not reach; the
# command line's --pins puts it back.
printf 'password = 0x3D94\nadapter = ftdi:0403:6001\npins = do=D7\n' >"$conf"
e2e_run --memory="$D/ftdi.mem" -- read --no-backup
e2e_expect_rc 1 "the configured wiring"
[ "$(tail -1 "$D/err")" = "pagerprog: $NO_MEMORY" ] || e2e_fail "the configured pins were not used: $(cat "$D/err")"
e2e_run --memory="$D/ftdi.mem" -- read --no-backup --pins=do=D2
e2e_expect_rc 0 "--pins over pins ="
e2e_run --memory="$D/ftdi.mem" -- read --no-backup --simulate="$D/sim.mem"
e2e_expect_rc 3 "--simulate over the configured adapter (a blank simulated pager)"
echo "ok: adapter = and pins =, the command line over both"

# Bad settings: one line naming the file's line, status 2, before USB.
expect_bad_conf() { # TEXT CONTENTS
    printf '%b' "$2" >"$conf"
    e2e_run --memory="$D/ftdi.mem" -- read --no-backup
    [ "$rc" = 2 ] && [ "$(wc -l <"$D/err")" = 1 ] && [[ "$(cat "$D/err")" == "pagerprog: $conf:$1"* ]] ||
        e2e_fail "config '$2': status $rc, '$(cat "$D/err")', expected '$conf:$1'"
}
expect_bad_conf "1: adapter 'ch342' is no USB adapter (--adapter=ftdi[:VID:PID]" \
    'adapter = ch342\n'
expect_bad_conf "2: pins are the wiring of the configured adapter: give adapter = ... in the file" \
    '# no adapter\npins = cs=D1\n'
expect_bad_conf "2: pins: --pins: CS and SK share D3; give each line its own pin" \
    'adapter = ch341a\npins = cs=D3\n'
expect_bad_conf "2: adapter is set a second time (first on line 1); keep one" \
    'adapter = ch341a\nadapter = ftdi\n'
expect_bad_conf "1: pins are the wiring of a USB adapter; adapter = /dev/parport0 is a port: leave pins out" \
    'pins = cs=D1\nadapter = /dev/parport0\n'
rm -f "$conf"
echo "PASS"
