#!/bin/bash
# The built binary with --simulate=FILE and --trace=FILE.vcd: a missing memory
# file created blank and private, a refused one left untouched with exit
# status 2 before the screen starts, the trace file private and decodable,
# and a traced F1 and F4 decoding to exactly the instructions they sent.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
bin=$E2E_BIN
dir=$E2E_DIR
for tool in script od sigrok-cli; do
    command -v $tool >/dev/null || e2e_fail "$tool is missing (see the README's test command)"
done

mode_of() { stat -c %a "$1"; }
: >"$dir/empty" # the input of the refused starts: no terminal, at its end

# A refused start under a terminal: ARGS...; sets $out and $rc.
refused() {
    out=$(script -qec "$(printf '%q ' "$bin" "$@")" "$dir/typescript" <"$dir/empty")
    rc=$?
    out=$(printf '%s' "$out" | tr -d '\r')
}

# 1. Memory files of the wrong size: exit 2, one line naming the file, untouched.
for size in 0 100 511 513 1024; do
    f="$dir/wrong$size.mem"
    head -c "$size" /dev/urandom >"$f"
    chmod 0640 "$f"
    cp -p "$f" "$dir/copy"
    touch -d '2001-02-03 04:05:06' "$f" "$dir/copy"
    refused --simulate="$f"
    [ "$rc" = 2 ] || e2e_fail "size $size: exit status $rc, expected 2 ($out)"
    [ "$(printf '%s\n' "$out" | grep -c .)" = 1 ] || e2e_fail "size $size: not one line: $out"
    grep -qF "$f" <<<"$out" || e2e_fail "size $size: the error does not name the file: $out"
    grep -q 512 <<<"$out" || e2e_fail "size $size: the error does not give the size needed: $out"
    cmp -s "$f" "$dir/copy" || e2e_fail "size $size: the file was changed"
    [ "$(stat -c '%Y %a %s' "$f")" = "$(stat -c '%Y %a %s' "$dir/copy")" ] ||
        e2e_fail "size $size: the file's time, mode or size changed"
done

# 2. A trace that cannot be written: exit 2, and the blank memory file that
#    this failed start would have created is not left behind.
refused --simulate="$dir/new.mem" --trace="$dir"
[ "$rc" = 2 ] || e2e_fail "unwritable trace: exit status $rc, expected 2 ($out)"
grep -qF "trace" <<<"$out" || e2e_fail "unwritable trace: $out"
[ ! -e "$dir/new.mem" ] || e2e_fail "a failed start left the memory file behind"

# 3. A fresh memory file and a trace, in a real terminal.
mem="$dir/pager.mem"
vcd="$dir/bus.vcd"
echo "stale" >"$vcd"
chmod 0644 "$vcd"
e2e_start --simulate="$mem" --trace="$vcd"
e2e_wait_text STATUS
[ "$(stat -c %s "$mem")" = 512 ] || e2e_fail "memory file is $(stat -c %s "$mem") bytes"
[ "$(od -An -v -tx1 "$mem" | tr -s ' \n' '\n' | grep -v '^$' | sort -u)" = ff ] ||
    e2e_fail "memory file is not blank"
[ "$(mode_of "$mem")" = 600 ] || e2e_fail "memory file mode $(mode_of "$mem")"
# The old trace is left as it is while the run goes on; the new one replaces
# it, private, at the end.
[ "$(cat "$vcd")" = stale ] && [ "$(mode_of "$vcd")" = 644 ] ||
    e2e_fail "the old trace was changed during the run"
e2e_keys Escape
e2e_expect_status 0
[ "$(mode_of "$vcd")" = 600 ] || e2e_fail "trace mode $(mode_of "$vcd"), expected 600"

grep -q 'stale' "$vcd" && e2e_fail "the old trace was not replaced"
grep -q '\$timescale 100ns \$end' "$vcd" || e2e_fail "no 100 ns timescale"
for w in CS SK DI DO LOOP_OUT LOOP_IN UPPER4 UPPER7; do
    grep -q " $w \$end" "$vcd" || e2e_fail "no wire $w"
done
grep -q z "$vcd" && e2e_fail "high impedance written as z"
# Detection drove the loopback and saw it come back.
lo=$(awk '$5 == "LOOP_OUT" {print $4}' "$vcd")
li=$(awk '$5 == "LOOP_IN" {print $4}' "$vcd")
grep -qxF "1$lo" "$vcd" || e2e_fail "the loopback drive never went high"
grep -qxF "1$li" "$vcd" || e2e_fail "the loopback sense never went high"
dec=$(sigrok-cli -i "$vcd" -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx \
    -A microwire=warnings,eeprom93xx 2>&1) || e2e_fail "sigrok-cli failed: $dec"
[ -z "$dec" ] || e2e_fail "a trace without instructions decoded to: $dec"

# 4. The same memory file again: used as it is, not recreated.
printf '\x34\x12' | dd of="$mem" bs=1 seek=6 conv=notrunc status=none
e2e_start --simulate="$mem"
e2e_wait_text STATUS
e2e_keys Escape
e2e_expect_status 0
[ "$(od -An -tx1 -j6 -N2 "$mem" | tr -d ' ')" = 3412 ] || e2e_fail "the memory file was rewritten"

# 5. A traced session with F1 and F4: the real binary's trace of detection,
#    the whole-memory write, its read-back and the read decodes without a
#    warning, instruction by instruction, each write busy and then ready.
rm -f "$vcd"
e2e_start --simulate="$mem" --trace="$vcd"
e2e_wait_text STATUS
e2e_keys F1
e2e_wait_at 20 1 "    Write OK! Press any key to continus"
e2e_keys Enter
e2e_wait_row_blank 20
e2e_keys F4
e2e_wait_at 20 1 "   Read OK ! Press any Key to Continus"
e2e_keys Enter Escape
e2e_expect_status 0
dec=$(sigrok-cli -i "$vcd" -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx \
    -A microwire=warnings:status-check-ready:status-check-busy,eeprom93xx 2>&1) ||
    e2e_fail "sigrok-cli failed: $dec"
grep -Eiv '^(eeprom93xx-1: (Address|Data): 0x[0-9a-f]+|eeprom93xx-1: (Read word|Write word|Write enable|Write disable)|microwire-1: (Busy|Ready))$' \
    <<<"$dec" | head -5 | grep . && e2e_fail "the trace decoded with unexpected lines"
ops=$(grep -E '^eeprom93xx-1: (Read word|Write word|Write enable|Write disable)$' <<<"$dec" |
    uniq -c | awk '{$1=$1; print}' | tr '\n' '|')
[ "$ops" = "256 eeprom93xx-1: Read word|1 eeprom93xx-1: Write enable|256 eeprom93xx-1: Write word|1 eeprom93xx-1: Write disable|512 eeprom93xx-1: Read word|" ] ||
    e2e_fail "instructions decoded: $ops"
[ "$(grep -c '^microwire-1: Busy$' <<<"$dec")" = 256 ] || e2e_fail "not one busy poll per word written"
# F1's backup read's addresses 0 to 255 in order, then the write's, the
# read-back's and the read's.
want=$(for pass in 1 2 3 4; do seq 0 255; done)
# decimal: the hex numbers after a decoder's "Address: " or "Data: ", one a line.
decimal() { while read -r _ _ hex; do echo $((hex)); done; }
got=$(grep -E '^eeprom93xx-1: Address: ' <<<"$dec" | decimal)
[ "$got" = "$want" ] || e2e_fail "the decoded addresses are not 0 to 255 four times"
# What was read is what the file holds, the marker in word 12 included.
file_words=$(od -An -v -tu2 --endian=little "$mem" | tr -s ' \n' '\n' | grep -v '^$')
read_words=$(grep -E '^eeprom93xx-1: Data: ' <<<"$dec" | tail -n 256 | decimal)
[ "$read_words" = "$file_words" ] || e2e_fail "the decoded read differs from the memory file"
[ "$(sed -n 13p <<<"$file_words")" = $((0x5AA5)) ] || e2e_fail "no marker in word 12"
echo PASS
