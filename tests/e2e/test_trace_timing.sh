#!/bin/bash
# The bus timing of a whole session on a slow (low-voltage) simulated part at
# 500 ns per port access, measured from its trace against the slow class by
# trace_timing.py: SK high and low, the period, DI setup and hold, CS setup
# and low time, each SK rise to the RD pulse that samples its bit, and each
# CS rise to the ready poll's first status read. The same trace still decodes
# with sigrok. Then the same part driven as a fast one: the simulated part
# counts the breaches, the operations fail, and the run ends with one line
# on stderr and exit status 1.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
here=$(cd "$(dirname "$0")" && pwd)
vcd=$E2E_DIR/slow.vcd
for tool in python3 sigrok-cli; do
    command -v $tool >/dev/null || e2e_fail "$tool is missing (see the README's test command)"
done

session() { # WRITE_OUTCOME READ_OUTCOME ARGS...: F1 and F4, each to its message, then Esc
    local wrote=$1 read=$2
    shift 2
    e2e_start --simulate --sim-part=slow --sim-access-ns=500 --sim-write-cycle-ms=2 "$@"
    e2e_wait_text "Address Identify"
    e2e_keys F1
    e2e_wait_at 20 1 "    Write $wrote"
    e2e_keys Enter
    e2e_wait_row_blank 20
    e2e_keys F4
    e2e_wait_at 20 1 "   Read $read"
    e2e_keys Enter
    e2e_wait_row_blank 20
    e2e_keys Escape
}

# 1. Held for the slow class (the default): every limit met.
session "OK! Press any key to continus" "OK ! Press any Key to Continus" --trace="$vcd"
e2e_expect_status 0
e2e_has_text "violations" && e2e_fail "the simulated part saw violations"
report=$(python3 "$here/trace_timing.py" "$vcd" "$here/../../src/hw/hardware.h" slow) ||
    e2e_fail "the trace breaks the slow class:
$report"
echo "$report"

dec=$(sigrok-cli -i "$vcd" -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx \
    -A microwire=warnings,eeprom93xx 2>&1) || e2e_fail "sigrok-cli failed: $dec"
grep -qi warning <<<"$dec" && e2e_fail "sigrok warns: $(grep -i warning <<<"$dec" | head -3)"
[ "$(grep -c '^eeprom93xx-1: Write word$' <<<"$dec")" = 256 ] || e2e_fail "not 256 writes decoded"
[ "$(grep -c '^eeprom93xx-1: Read word$' <<<"$dec")" = 768 ] || e2e_fail "not 768 reads decoded"

# 2. The same part held as a fast one: caught.
# (--no-backup: F1 writes without reading first, whose words the fast bus
# garbles, so that the write's ready polls are measured too.)
session "Error! Press any key to continus" "Error! Press any Key to Continus" --bus=fast \
    --no-backup --trace="$E2E_DIR/fast.vcd"
e2e_expect_status 1
# The measure catches it too.
report=$(python3 "$here/trace_timing.py" "$E2E_DIR/fast.vcd" "$here/../../src/hw/hardware.h" slow) &&
    e2e_fail "a trace of a fast bus passed as slow:
$report"
for m in "SK period" "SK rise to RD" "CS rise to first status read"; do
    grep -q "^$m.*BREACH$" <<<"$report" || e2e_fail "'$m' not found breached:
$report"
done
e2e_wait_text "pagerprog: the simulated slow part saw"
line=$(e2e_capture -J | grep -F "pagerprog: the simulated slow part saw")
for kind in tPD tSV fSK; do
    grep -q "$kind [0-9]" <<<"$line" || e2e_fail "no $kind breaches counted: $line"
done
echo PASS
