# The form's copies and failures, one case a row: what one F1 or F4 on the
# form kept in the backups folder, how many WRITEs it sent on the bus, what
# the run said on stderr when it ended, and its exit status. Sourced by the
# tests whose tables of cases use it (tests/e2e, tests/ch341a), after lib.sh.
#
#   copies_case NAME KEY MEMORY [EMU_ARGS... --] ARGS...
#       copies MEMORY to the case's memory file ($E2E_DIR/mem; ARGS name it),
#       runs the form in the pane with its stderr into a file, presses KEY,
#       a key to close the message and Esc, and prints one row:
#       NAME | backups | WRITEs | end lines | status
# backups: "none", or each file as "held" (the 512 bytes the pager held
# before the run) or "other"; end lines joined by " / ", the time as
# hh:mm:ss, the backups folder as BACKUPS, the case's folder as DIR.
# copies_check TABLE_FILE ROWS_FILE: the rows as the table wants them.

copies_case() {
    local name=$1 key=$2 mem=$3 bin=$E2E_BIN
    shift 3
    cp "$mem" "$E2E_DIR/mem"
    cp "$mem" "$E2E_DIR/before.mem"
    printf '#!/bin/sh\nexec "%s" "$@" 2>>"%s/stderr"\n' "$bin" "$E2E_DIR" >"$E2E_DIR/with-stderr"
    chmod +x "$E2E_DIR/with-stderr"
    E2E_BIN=$E2E_DIR/with-stderr
    if [ -n "${E2E_EMU:-}" ]; then ftdi_start "$@"; else e2e_start "$@"; fi
    E2E_BIN=$bin
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until e2e_has_text "F6-Value Dec" || [ -s "$E2E_DIR/status" ]; do
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "$name: neither the form nor an end"
        sleep 0.05
    done
    if [ ! -s "$E2E_DIR/status" ]; then
        e2e_keys "$key"
        e2e_poll "the operation's end" eval '[ -n "$(e2e_row 20 | grep -E "OK|Error")" ]'
        e2e_keys Enter
        e2e_wait_row_blank 20
        e2e_keys Escape
    fi
    local status writes=0 f kept=()
    status=$(e2e_wait_exit)
    [ -s "$E2E_DIR/trace.vcd" ] && writes=$(python3 "$E2E_LIB_DIR/vcd_writes.py" "$E2E_DIR/trace.vcd")
    for f in "$E2E_BACKUPS"/*; do
        [ -f "$f" ] || continue
        if cmp -s "$f" "$E2E_DIR/before.mem"; then kept+=(held); else kept+=(other); fi
    done
    [ ${#kept[@]} = 0 ] && kept=(none)
    local lines
    lines=$(sed -e 's/[0-9][0-9]:[0-9][0-9]:[0-9][0-9]/hh:mm:ss/g' -e "s#$E2E_BACKUPS#BACKUPS#g" \
        -e "s#$E2E_DIR#DIR#g" -e 's/[0-9]\{8\}-[0-9]\{6\}Z/TIME/g' "$E2E_DIR/stderr" 2>/dev/null |
        awk 'NR > 1 { printf " / " } { printf "%s", $0 }')
    echo "$name | $(IFS=,; echo "${kept[*]}") | $writes | ${lines:-none} | $status"
}

copies_check() {
    local want=$1 got=$2
    if [ -n "${FORM_COPIES_MEASURE:-}" ]; then
        cat "$got"
        return 0
    fi
    diff <(grep -v '^#' "$want" | grep .) "$got" >"$E2E_DIR/table.diff" ||
        e2e_fail "the form's copies differ from the table (- wanted, + got):
$(cat "$E2E_DIR/table.diff")"
}
