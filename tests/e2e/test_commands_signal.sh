#!/bin/bash
# `program` reads the whole memory, writes only the words that differ and
# reads all 256 back. A signal during it stops it as safely as the form: in
# the middle of the write the word in flight finishes, EWDS goes out, every
# line is left low, one line says how far the write got, and the status is
# 128 + signal; the memory holds the words written before the stop and
# nothing else. In the power-up wait nothing reaches the pager at all.
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
e2e_init "$1"
D=$E2E_DIR
check() { python3 "$here/memory_check.py" "$@"; }
run_bg() { # run_bg ERRFILE ARGS...: the binary with no terminal, in the background
    local err=$1
    shift
    e2e_exec -b "$@" </dev/null >"$D/out" 2>"$err"
}
decoded() {
    sigrok-cli -i "$1" -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx \
        -A eeprom93xx 2>&1 | grep -E '^eeprom93xx-1: (Read word|Write word|Write enable|Write disable)$' |
        uniq -c | awk '{$1=$1; print}' | tr '\n' '|'
}
printf 'address_a = 1234567\ngreeting = STOP ME\n' >"$D/p.profile"

# The reference: the same program run to its end on a blank pager. Its bus
# holds one whole read, the write of exactly the words that now differ from
# blank (as many as the result line counts), and a read-back of all 256. A
# blank memory's words 0 and 128 are equal, so the first word written is
# looked for at word 128 (a 93C56 would show it there).
run_bg "$D/ref.err" program "$D/p.profile" --force --simulate="$D/ref.bin" --trace="$D/ref.vcd"
wait $! || e2e_fail "the reference program failed: $(cat "$D/ref.err")"
n=$(python3 -c 'import struct,sys; print(sum(w != 0xFFFF for w in struct.unpack("<256H", open(sys.argv[1],"rb").read())))' "$D/ref.bin")
grep -q "^programmed, address A 1234567, $n words written, 256 verified$" "$D/out" ||
    e2e_fail "the reference's result line, $n words expected: $(cat "$D/out")"
ops=$(decoded "$D/ref.vcd")
[ "$ops" = "256 eeprom93xx-1: Read word|1 eeprom93xx-1: Write enable|1 eeprom93xx-1: Write word|1 eeprom93xx-1: Read word|$((n - 1)) eeprom93xx-1: Write word|1 eeprom93xx-1: Write disable|256 eeprom93xx-1: Read word|" ] ||
    e2e_fail "the reference's trace decodes to $ops ($n words differ from blank)"
e2e_idle_at_end "$D/ref.vcd" "the reference"

# SIGTERM in the middle of the write.
# On a loaded machine the watcher may be scheduled out until the write is
# over; such a run proves nothing about the write and is made again.
for attempt in 1 2 3; do
    rm -f "$D/term.bin" "$D/term.vcd"
    run_bg "$D/term.err" program "$D/p.profile" --force --quiet --simulate="$D/term.bin" --trace="$D/term.vcd"
    pid=$!
    check wait-written "$D/term.bin" 64 20 "$pid" TERM || e2e_fail "the write never started"
    wait "$pid"
    rc=$?
    grep -q "holds a partial image" "$D/term.err" && break
    echo "attempt $attempt: the signal came after the write (status $rc); again"
done
[ "$rc" = 143 ] || e2e_fail "SIGTERM in the write: status $rc; $(cat "$D/term.err")"
k=$(check prefix "$D/term.bin" "$D/ref.bin" 65) || e2e_fail "the memory is not a clean prefix of the image"
grep -q "^pagerprog: pager write stopped after word [0-9]* of [0-9]*: the pager holds a partial image" \
    "$D/term.err" || e2e_fail "stop line: $(cat "$D/term.err")"
[ "$(wc -l <"$D/term.err")" = 1 ] || e2e_fail "more than one line: $(cat "$D/term.err")"
ops=$(decoded "$D/term.vcd")
[[ $ops == "256 eeprom93xx-1: Read word|1 eeprom93xx-1: Write enable|"*" eeprom93xx-1: Write word|1 eeprom93xx-1: Write disable|" ]] ||
    e2e_fail "the trace decodes to $ops"
e2e_idle_at_end "$D/term.vcd" "SIGTERM in the write"
[ ! -s "$D/out" ] || e2e_fail "a stopped program printed a result: $(cat "$D/out")"

# SIGINT in the power-up wait: the memory file is there, nothing written.
run_bg "$D/int.err" program "$D/p.profile" --force --quiet --simulate="$D/int.bin" --trace="$D/int.vcd"
pid=$!
e2e_poll "the pager's memory file" test -s "$D/int.bin"
kill -INT "$pid"
wait "$pid"
rc=$?
[ "$rc" = 130 ] || e2e_fail "SIGINT in the wait: status $rc; $(cat "$D/int.err")"
python3 -c 'import sys; sys.exit(open(sys.argv[1],"rb").read() != b"\xff"*512)' "$D/int.bin" ||
    e2e_fail "SIGINT in the wait changed the pager"
[ -z "$(decoded "$D/int.vcd")" ] || e2e_fail "SIGINT in the wait: instructions on the bus"
[ "$(cat "$D/int.err")" = "pagerprog: stopped by SIGINT in the power-up wait: the pager was not touched" ] ||
    e2e_fail "SIGINT in the wait: $(cat "$D/int.err")"
e2e_idle_at_end "$D/int.vcd" "SIGINT in the wait"
echo "signals OK"
