#!/bin/bash
# A signal while F1 writes the pager: SIGTERM, SIGHUP and SIGINT end the run
# with status 128 + signal and the terminal in its old modes; SIGKILL just
# ends it. Whatever the moment, the memory file holds every word whose write
# cycle completed and nothing else: words 0..k-1 as a complete F1 writes them,
# blank words after, for some k.
#
# Each signal comes at two moments: while "Please Wait !" is up before the
# transfer starts, and in the middle of the transfer, sent by a watcher the
# moment word 64 of the memory file is stored. In the middle of the transfer
# the stop is safe: the word in flight finishes, EWDS goes out, every line is
# left low, and one line says how far the write got. The bus trace of each
# run decodes (sigrok) to exactly that: EWEN, the k WRITEs, EWDS; CS, SK, DI
# and the upper lines low at its end.
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
e2e_init "$bin"
check() { python3 "$here/memory_check.py" "$@"; }
has_joined() { e2e_capture -J | grep -qF -- "$1"; }
# decoded VCD: the instructions of a trace, counted: "1 Write enable|..."
decoded() {
    local dec
    dec=$(sigrok-cli -i "$1" -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx \
        -A microwire=warnings,eeprom93xx 2>&1) || e2e_fail "sigrok-cli failed: $dec"
    grep -Eiv '^eeprom93xx-1: (Address|Data): 0x[0-9a-f]+$|^eeprom93xx-1: (Read word|Write word|Write enable|Write disable)$' \
        <<<"$dec" | head -3 | grep . && e2e_fail "$1 decoded with unexpected lines"
    grep -E '^eeprom93xx-1: (Read word|Write word|Write enable|Write disable)$' <<<"$dec" |
        uniq -c | awk '{$1=$1; print}' | tr '\n' '|'
}

# The reference: a complete F1 with the default settings on a blank memory.
ref=$E2E_DIR/reference.mem
e2e_start --simulate="$ref"
e2e_wait_text "F6-Value Dec"
e2e_keys F1
e2e_wait_text "    Write OK! Press any key to continus"
e2e_keys Enter
e2e_wait_gone "Write OK!"
e2e_keys Escape
e2e_expect_status 0
check prefix "$ref" "$ref" 256 >/dev/null || e2e_fail "the reference is not a full image"

# one_case SIG WHEN: a fresh blank memory, F1 traced, SIG at WHEN (pause or
# transfer). Runs in a subshell with a tmux server and scratch folder of its
# own.
one_case() {
    local sig=$1 when=$2 mem vcd pid k min_k=0 ops
    e2e_init "$bin"
    mem=$E2E_DIR/pager.mem
    vcd=$E2E_DIR/bus.vcd
    e2e_start --simulate="$mem" --trace="$vcd"
    e2e_wait_text "F6-Value Dec"
    pid=$(e2e_pid) || exit 1
    e2e_keys F1
    e2e_poll "the write's status line" \
        eval '[ "$(e2e_row 20)" = "   Write Start...  Please Wait !" ]'
    if [ "$when" = pause ]; then
        kill -s "$sig" "$pid"
    else
        check wait-written "$mem" 64 10 "$pid" "$sig" || e2e_fail "SIG$sig: the transfer never started"
        min_k=65
    fi
    e2e_expect_status $((128 + $(kill -l "$sig")))
    k=$(check prefix "$mem" "$ref" "$min_k") || e2e_fail "SIG$sig at $when: memory file not a clean prefix"
    echo "SIG$sig at $when: $k words written"
    # The watcher races the simulated transfer in real time; on a loaded
    # machine it can be scheduled out until every word is written. That run
    # saw no mid-transfer signal at all: say so, and the case is run again.
    if [ "$when" = transfer ] && [ "$k" = 256 ]; then
        echo "SIG$sig at $when: the signal landed after the last word; once more"
        exit 75
    fi
    if [ "$sig" = KILL ]; then
        [ ! -e "$vcd" ] || e2e_fail "SIGKILL: a trace was put in place"
        return 0
    fi
    e2e_expect_terminal_restored
    e2e_lacks_text "Write OK!" || e2e_fail "SIG$sig: the write was reported done"
    [ -e "$vcd" ] || e2e_fail "SIG$sig at $when: no trace"
    ops=$(decoded "$vcd")
    case $when in
    pause)
        [ -z "$ops" ] || e2e_fail "SIG$sig in the pause: the trace decodes to $ops"
        e2e_idle_at_end "$vcd" "SIG$sig at $when"
        ;;
    transfer)
        [ "$ops" = "256 eeprom93xx-1: Read word|1 eeprom93xx-1: Write enable|$k eeprom93xx-1: Write word|1 eeprom93xx-1: Write disable|" ] ||
            e2e_fail "SIG$sig in the transfer ($k words in the file): the trace decodes to $ops"
        e2e_idle_at_end "$vcd" "SIG$sig at $when"
        e2e_poll "the line saying how far the write got" has_joined \
            "pagerprog: pager write stopped after word $k of 256: the pager holds a partial image; write it again"
        ;;
    esac
}

pids=()
# A case whose signal came too late (status 75) is tried up to three times.
with_retries() {
    local try rc
    for try in 1 2 3; do
        (one_case "$@")
        rc=$?
        [ "$rc" = 75 ] || return "$rc"
    done
    echo "FAIL: SIG$1 at $2: the signal never landed inside the transfer" >&2
    return 1
}
for sig in TERM HUP INT KILL; do
    for when in pause transfer; do
        with_retries "$sig" "$when" &
        pids+=($!)
    done
done

failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ "$failed" = 0 ] || { echo "FAIL: see above" >&2; exit 1; }
echo "ok"
