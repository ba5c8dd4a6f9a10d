#!/bin/bash
# The adapter pulled in the middle of F1 or F4 (--sim-fault=unplug-after=N:
# after N port accesses the loopback and DO read low and the memory sees no
# more line changes). The status line gives the error, never "OK"; the form
# keeps the settings the user had; a pulled write leaves the words it stored
# before the pull and nothing else; a pulled read changes nothing.
#
# With the default 3 ms write cycle F1 first reads the whole memory for its
# backup (about access 25 to 40300), then writes words up to about 852000,
# the read-back after, to about 892000; the F4 transfer runs from about 25 to
# 40300 (about 157 accesses a word).
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
e2e_init "$bin"
check() { python3 "$here/memory_check.py" "$@"; }
top=$E2E_DIR
ref=$top/reference.mem

at_is() { [ "$(e2e_capture -N | sed -n "$1p" | cut -c "$2-$(($2 + ${#3} - 1))")" = "$3" ]; }
# wait_at ROW COL TEXT: the pane shows TEXT at ROW from COL.
wait_at() { e2e_poll "'$3' at row $1 column $2" at_is "$1" "$2" "$3"; }
status_row_clear() { [ -z "$(e2e_row 20)" ]; }

# The settings the pager gets: address A, Cyrillic, OTA on, greeting HELLO.
enter_pager_settings() {
    e2e_keys -l 1234567
    wait_at 5 29 1234567
    e2e_keys C-o Space
    wait_at 11 63 Cyrillic
    e2e_keys C-n Space
    wait_at 15 29 "Enable "
    e2e_keys Enter
    e2e_keys -l HELLO
    e2e_keys Enter
    wait_at 16 29 "HELLO      "
}

expect_pager_settings_shown() {
    wait_at 5 29 1234567
    wait_at 11 63 Cyrillic
    wait_at 15 29 "Enable "
    wait_at 16 29 "HELLO      "
}

# finish_with_error ERROR_TEXT: the operation ends on ERROR_TEXT in row 20;
# a key clears it.
finish_with_error() {
    e2e_poll "the operation's end" eval '[ -n "$(e2e_row 20 | grep -E "OK|Error")" ]'
    e2e_expect_row 20 "$1"
    e2e_lacks_text "OK" || e2e_fail "a pulled adapter reported success"
    e2e_keys Enter
    e2e_poll "the status line to clear" status_row_clear
}

reference() {
    e2e_init "$bin"
    e2e_start --simulate="$ref"
    e2e_wait_text "F6-Value Dec"
    enter_pager_settings
    e2e_keys F1
    e2e_wait_text "    Write OK! Press any key to continus"
    e2e_keys Enter Escape
    e2e_expect_status 0
}

# write_case N MIN_WORDS MAX_WORDS: F1 of the pager settings on a blank
# memory, the adapter pulled after N accesses.
write_case() {
    local n=$1 mem=$top/write-$1.mem k
    e2e_init "$bin"
    e2e_start --simulate="$mem" --sim-fault=unplug-after="$n"
    e2e_wait_text "F6-Value Dec"
    enter_pager_settings
    e2e_keys F1
    finish_with_error "    Write Error! Press any key to continus"
    expect_pager_settings_shown
    e2e_keys Escape
    e2e_expect_status 0
    echo "$mem $2 $3" >"$top/write-$n.expect"
}

# read_case N: F4 of a valid pager memory (the reference), the adapter pulled
# after N accesses; the form had other settings, which it keeps.
read_case() {
    local n=$1 mem=$top/read-$1.mem
    cp "$ref" "$mem"
    e2e_init "$bin"
    e2e_start --simulate="$mem" --sim-fault=unplug-after="$n"
    e2e_wait_text "F6-Value Dec"
    e2e_keys -l 1357913
    wait_at 5 29 1357913
    e2e_keys F4
    finish_with_error "   Read Error! Press any Key to Continus"
    wait_at 5 29 "1357913"
    wait_at 11 63 English
    wait_at 15 29 Disable
    e2e_lacks_text HELLO || e2e_fail "unplug after $n: the greeting of a rejected read was taken"
    e2e_keys Escape
    e2e_expect_status 0
    cmp -s "$ref" "$mem" || e2e_fail "unplug after $n: the read changed the memory"
}

# start_case FUNCTION ARGS...: a case in a subshell of its own, run at once;
# wait_cases: waits for all started, fails if one failed.
pids=()
start_case() { ("$@") & pids+=($!); }
wait_cases() {
    local failed=0 p
    for p in "${pids[@]}"; do wait "$p" || failed=1; done
    pids=()
    [ "$failed" = 0 ] || { echo "FAIL: see above" >&2; exit 1; }
}

start_case reference
start_case write_case 440000 1 255 # mid-transfer: some words stored, not all
start_case write_case 870000 256 256 # in the read-back: all words stored
wait_cases
for f in "$top"/write-*.expect; do
    read -r mem lo hi <"$f"
    k=$(check prefix "$mem" "$ref" "$lo") || e2e_fail "$mem is not a clean prefix of the full write"
    [ "$k" -le "$hi" ] || e2e_fail "$mem: $k words stored, at most $hi expected"
    echo "$(basename "$mem"): $k words stored before the pull"
done

start_case read_case 20000 # mid-transfer, before the greeting
start_case read_case 37700 # after the marker and the greeting, before call type and OTA
wait_cases
echo "ok"
