#!/bin/bash
# A signal while F1 writes the pager: SIGTERM, SIGHUP and SIGINT end the run
# with status 128 + signal and the terminal in its old modes; SIGKILL just
# ends it. Whatever the moment, the memory file holds every word whose write
# cycle completed and nothing else: words 0..k-1 as a complete F1 writes them,
# blank words after, for some k.
#
# Each signal comes at two moments: while "Please Wait !" is up before the
# transfer starts, and in the middle of the transfer, sent by a watcher the
# moment word 64 of the memory file is stored.
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
e2e_init "$bin"
check() { python3 "$here/memory_check.py" "$@"; }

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

# one_case SIG WHEN: a fresh blank memory, F1, SIG at WHEN (pause|transfer).
# Runs in a subshell with a tmux server and scratch folder of its own.
one_case() {
    local sig=$1 when=$2 mem pid k min_k=0
    e2e_init "$bin"
    mem=$E2E_DIR/pager.mem
    e2e_start --simulate="$mem"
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
    if [ "$sig" != KILL ]; then
        e2e_expect_terminal_restored
        e2e_lacks_text "Write OK!" || e2e_fail "SIG$sig: the write was reported done"
    fi
    k=$(check prefix "$mem" "$ref" "$min_k") || e2e_fail "SIG$sig at $when: memory file not a clean prefix"
    echo "SIG$sig at $when: $k words written"
}

pids=()
for sig in TERM HUP INT KILL; do
    for when in pause transfer; do
        (one_case "$sig" "$when") &
        pids+=($!)
    done
done
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ "$failed" = 0 ] || { echo "FAIL: see above" >&2; exit 1; }
echo "ok"
