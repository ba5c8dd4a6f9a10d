#!/bin/bash
# pagerprog probe: with adapter options one line per check (adapter,
# loopback, memory, ready, the pager's address or its lack of settings,
# timing), status 0 only when the adapter and the memory answer, and the
# memory only read; without them, the adapters the machine shows (a parport
# tree of the test's own, so nothing of the real machine's).
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR

# No parallel port nor device node of this machine is seen.
E2E_ENV=(PAGERPROG_PARPORT_ROOT="$D/parport" PAGERPROG_DEV_ROOT="$D/dev")
# expect_lines WHAT: stdout is exactly the lines given on stdin.
expect_lines() {
    diff <(cat) "$D/out" >"$D/diff" || e2e_fail "$1: stdout differs: $(cat "$D/diff"); stderr: $(cat "$D/err")"
}
TIMING="timing: one port access takes 1000 ns; it holds --bus=slow and --bus=fast (a 5 V part's limits, for a pager known to have one)"

# A pager with settings, made by program on a blank memory.
printf 'address_a = 1234567\n' >"$D/a.profile"
e2e_run program "$D/a.profile" --force --quiet --simulate="$D/pager.bin"
[ "$rc" = 0 ] || e2e_fail "program: status $rc; $(cat "$D/err")"
cp "$D/pager.bin" "$D/kept.bin"
made=$(e2e_backups)
python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff" * 512)' "$D/blank.bin"

# --- with adapter options: each case its status and all of stdout -----------
e2e_run probe --simulate="$D/pager.bin"
[ "$rc" = 0 ] || e2e_fail "probe of a pager: status $rc"
expect_lines "probe of a pager" <<EOF
adapter: ok, simulated at 0x378, memory file $D/pager.bin
loopback: ok
memory: ok, it answers a READ with its dummy 0
ready: ok, not busy
pager address: A 1234567
$TIMING
part: 93C66 in x16 organisation (256 x 16, 8 address bits; words 0 and 128 differ)
EOF
[ ! -s "$D/err" ] || e2e_fail "probe of a pager said on stderr: $(cat "$D/err")"

# --sim-memory on the command line: a memory file of the part's 128 bytes,
# the part named with its fix, status 1; a part it does not know: status 2.
e2e_run probe --simulate="$D/c46.bin" --sim-memory=93c46
[ "$rc" = 1 ] || e2e_fail "probe of a 93C46: status $rc"
[ "$(stat -c %s "$D/c46.bin")" = 128 ] || e2e_fail "a 93C46's memory file is not 128 bytes"
grep -qxF "part: the pager's memory is a 93C46 in x16 organisation (64 x 16, 6 address bits), not the 256 x 16 93C66 a pager image needs: write, program and F1 write nothing to it; fit a 93C66 (256 x 16)" "$D/out" ||
    e2e_fail "probe of a 93C46: $(cat "$D/out")"
e2e_run probe --simulate --sim-memory=93c99
[ "$rc" = 2 ] && grep -qF "pagerprog: --sim-memory needs 93c46, 93c56, 93c66, 93c76 or 93c86" "$D/err" ||
    e2e_fail "--sim-memory=93c99: status $rc, $(cat "$D/err")"
cmp -s "$D/pager.bin" "$D/kept.bin" || e2e_fail "probe changed the memory"
[ "$(e2e_backups)" = "$made" ] ||
    e2e_fail "probe left a backup: it reads a few words, no copy is due"

e2e_run probe --simulate="$D/blank.bin"
[ "$rc" = 0 ] || e2e_fail "probe of a blank memory: status $rc"
expect_lines "probe of a blank memory" <<EOF
adapter: ok, simulated at 0x378, memory file $D/blank.bin
loopback: ok
memory: ok, it answers a READ with its dummy 0
ready: ok, not busy
settings: none (word 12 is 0xFFFF, not 0x5AA5): a blank pager or another model; give it settings with the form or pagerprog program PROFILE --force
$TIMING
part: 93C66 or 93C56 in x16 organisation (8 address bits; 256 or 128 words: unproven, words 0 and 128 are equal)
EOF

for fault in no-pager cs-unwired; do
    e2e_run probe --simulate="$D/pager.bin" --sim-fault=$fault
    [ "$rc" = 1 ] || e2e_fail "probe, $fault: status $rc"
    expect_lines "probe, $fault" <<EOF
adapter: ok, simulated at 0x378, memory file $D/pager.bin
loopback: ok
memory: no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins
$TIMING
EOF
    cmp -s "$D/pager.bin" "$D/kept.bin" || e2e_fail "probe, $fault: the memory changed"
done

e2e_run probe --simulate --sim-fault=no-adapter --sim-base=0x278
[ "$rc" = 1 ] || e2e_fail "probe, no adapter: status $rc"
expect_lines "probe, no adapter" <<EOF
adapter: ok, simulated at 0x278, memory not kept
loopback: no adapter answers (status bit 4 does not follow data bit 1): connect it, or name its port with --port
EOF

# A slow port: --bus=fast gains nothing on it.
e2e_run probe --simulate="$D/pager.bin" --sim-access-ns=4000
[ "$(grep '^timing: ' "$D/out")" = "timing: one port access takes 4000 ns; it holds --bus=slow and --bus=fast, and --bus=fast is no faster on it" ] ||
    e2e_fail "probe of a slow port: $(cat "$D/out")"

e2e_run probe "$D/pager.bin"
[ "$rc" = 2 ] && grep -qF "probe takes no file" "$D/err" || e2e_fail "probe FILE: status $rc, $(cat "$D/err")"

# --- without adapter options: the ports of the test's parport tree ----------
# USB devices of the machine may show too: each such line is an FTDI one
# (a machine without USB says so on stderr).
listed_ports() { grep -Ev '^(FTDI|CH341A?) ' "$D/out"; }
mkdir -p "$D/parport" "$D/dev"
e2e_run probe
if ! grep -qE '^(FTDI|CH341A?) ' "$D/out"; then
    [ "$rc" = 1 ] || e2e_fail "a listing of nothing: status $rc"
    expect_lines "a listing of nothing" <<EOF
no adapter seen: no parallel port, no FTDI chip, CH341A or CH347 on USB; plug the adapter in, or try pagerprog probe --simulate
EOF
fi
mkdir -p "$D/parport/parport0" "$D/parport/parport1"
printf '888\t1912\n' >"$D/parport/parport0/base-addr"
printf '53264\t0\n' >"$D/parport/parport1/base-addr"
: >"$D/dev/parport0" # parport1's device file is missing
e2e_run probe
[ "$rc" = 0 ] || e2e_fail "a listing of two ports: status $rc; $(cat "$D/err")"
[ "$(listed_ports)" = "parallel port $D/dev/parport0 at 0x378: pagerprog probe --port=$D/dev/parport0
parallel port $D/dev/parport1 at 0xD010: no device file; load ppdev (modprobe ppdev)" ] ||
    e2e_fail "the listing: $(cat "$D/out")"
# A machine without USB may say so; nothing else goes to stderr.
! grep -Ev '^pagerprog: (FTDI adapters|CH341A programmers): cannot ' "$D/err" | grep -q . ||
    e2e_fail "the listing said on stderr: $(cat "$D/err")"
echo "PASS"
