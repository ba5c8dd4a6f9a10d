#!/bin/bash
# What the Windows program says where it differs from Linux by design: the
# adapters it does not have yet are one line each with status 1 (and the form
# without a console one line, as on Linux);
# Windows' device names (CON, NUL, AUX, COM1 ... with any extension) are no
# files for an image, a memory file, a trace or a log: refused before the
# pager is touched, status 2, and nothing is written to the device.
#   test_windows_lines.sh WINDOWS_PROGRAM
set -u
WIN=${1:?usage: test_windows_lines.sh WINDOWS_PROGRAM}
D=$(mktemp -d "${TMPDIR:-/tmp}/pagerprog-winlines.XXXXXX")
trap 'rm -rf "$D"' EXIT
cd "$D" || exit 1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# expect STATUS TEXT ARGS...: one line on stderr holding TEXT, nothing on stdout.
expect() {
    local status=$1 text=$2
    shift 2
    env XDG_STATE_HOME="$D/state" XDG_CONFIG_HOME="$D/config" "$WIN" "$@" </dev/null >out 2>err
    local rc=$?
    [ "$rc" = "$status" ] || fail "$*: status $rc, expected $status: $(cat err)"
    [ "$(wc -l <err)" = 1 ] || fail "$*: not one line: $(cat err)"
    grep -qF -- "$text" err || fail "$*: '$(cat err)' does not say '$text'"
    [ ! -s out ] || fail "$*: wrote '$(cat out)'"
}

printf 'address_a = 1234567\n' >site.profile
# The form without a console (standard input a file) says so as on Linux.
expect 1 "standard input is not a terminal; run pagerprog in a terminal of 80 x 25 or larger"
expect 1 "standard input is not a terminal" --simulate
expect 1 "FTDI adapters on Windows need FTDI's D2XX driver (FTD2XX.DLL)" read --adapter=ftdi
expect 1 "CH341A adapters on Windows need WCH's CH341PAR driver (CH341DLLA64.DLL)" \
    read --adapter=ch341a
expect 1 "CH347 adapters on Windows need WCH's CH347DLL driver" read --adapter=ch347
expect 1 "parallel ports are reached through Linux's ppdev driver" read --port=0x378
expect 2 "image file 'con.bin' exists and is not a regular file" read --simulate=m.bin -o con.bin
expect 2 "image file 'NUL' exists and is not a regular file" read --simulate=m.bin -o NUL
expect 2 "memory file 'aux.bin' is not a regular file" read --simulate=aux.bin
expect 2 "trace file 'com1.vcd' exists and is not a regular file" \
    read --simulate=m.bin --trace=com1.vcd
expect 2 "log lpt1.csv exists and is not a regular file" \
    program site.profile --simulate=m.bin --log=lpt1.csv
[ ! -e m.bin ] || fail "a refused run left the memory file m.bin"
[ -z "$(ls "$D" | grep -iv '^\(out\|err\|site.profile\)$')" ] || fail "files left: $(ls "$D")"
echo "the form, the adapters and Windows' device names: one line each"
