#!/bin/bash
# F1 and F4 on the form keep a copy only of a read that completed with the
# memory answering, write nothing without one, and name every copy and
# failure in one line each on stderr when the form ends. One row a case
# (tests/e2e/form_copies.sh): the backups kept, the WRITEs on the bus, the
# end lines, the exit status.
#
# F4's read runs from about access 25 to 40300; F1 reads the same way first,
# then writes its words to about access 852000.
set -u
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/form_copies.sh"
bin=$1
e2e_init "$bin"
top=$E2E_DIR
mkdir -p "$top/rows"

e2e_blank "$top/blank.mem"
printf 'address_a = 1234560\ngreeting = "HELD"\n' >"$top/held.profile"
e2e_programmed "$top/programmed.mem" "$top/held.profile" "the programmed pager for the cases"

# case N NAME KEY MEMORY [EXTRA ARGS...]: the case on the simulated adapter
# with a trace, in a subshell of its own.
pids=()
case_() {
    local n=$1 name=$2 key=$3 mem=$4
    shift 4
    (
        e2e_init "$bin"
        [ "${1:-}" = unusable ] && { : >"$E2E_DIR/state"; shift; }
        copies_case "$name" "$key" "$top/$mem.mem" \
            --simulate="$E2E_DIR/mem" --trace="$E2E_DIR/trace.vcd" "$@" >"$top/rows/$n"
    ) &
    pids+=($!)
}

case_ 01 "F4 pulled mid-read" F4 programmed --sim-fault=unplug-after=20000
case_ 02 "F1 pulled in its read" F1 programmed --sim-fault=unplug-after=20000
case_ 03 "F1 pulled in its write" F1 programmed --sim-fault=unplug-after=440000
case_ 04 "F4 no pager" F4 programmed --sim-fault=no-pager
case_ 05 "F1 no pager" F1 programmed --sim-fault=no-pager
case_ 06 "F4 CS unwired" F4 programmed --sim-fault=cs-unwired
case_ 07 "F1 CS unwired" F1 programmed --sim-fault=cs-unwired
case_ 08 "F4 blank pager" F4 blank
case_ 09 "F1 blank pager" F1 blank
case_ 10 "F1 programmed pager" F1 programmed
case_ 11 "F4 programmed pager" F4 programmed
case_ 12 "F1 backups folder unusable" F1 programmed unusable
case_ 13 "F4 backups folder unusable" F4 programmed unusable
failed=0
for p in "${pids[@]}"; do wait "$p" || failed=1; done
[ "$failed" = 0 ] || e2e_fail "a case failed (above)"
cat "$top"/rows/* >"$top/got"

# name | backups | WRITEs | end lines | status
cat >"$top/want" <<'TABLE'
F4 pulled mid-read | none | 0 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F4 hh:mm:ss: the adapter stopped answering during the read; connect it again | 0
F1 pulled in its read | none | 0 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F1 hh:mm:ss: nothing written: the read before the write failed (the adapter stopped answering during the read; connect it again) | 0
F1 pulled in its write | held | 126 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F1 hh:mm:ss: what pager A1234560 held is kept in BACKUPS/TIME-A1234560.bin / pagerprog: F1 hh:mm:ss: the write failed: the adapter stopped answering; the pager may hold part of the new words: connect it again and press F1 | 0
F4 no pager | none | 0 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F4 hh:mm:ss: no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins | 0
F1 no pager | none | 0 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F1 hh:mm:ss: nothing written: the read before the write failed (no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins) | 0
F4 CS unwired | none | 0 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F4 hh:mm:ss: no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins | 0
F1 CS unwired | none | 0 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F1 hh:mm:ss: nothing written: the read before the write failed (no memory answered on the bus: check that the pager sits in the adapter, its wiring, or --pins) | 0
F4 blank pager | none | 0 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F4 hh:mm:ss: blank pager: nothing to keep | 0
F1 blank pager | none | 256 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F1 hh:mm:ss: blank pager: nothing to keep / pagerprog: F1 hh:mm:ss: the memory's size was unproven (words 0 and 128 were equal: 256 or 128 words); its read-back of all 256 words matched, as a 128-word part's would not | 0
F1 programmed pager | held | 256 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F1 hh:mm:ss: what pager A1234560 held is kept in BACKUPS/TIME-A1234560.bin | 0
F4 programmed pager | held | 0 | pagerprog: adapter: simulated at 0x378, memory file DIR/mem / pagerprog: F4 hh:mm:ss: what pager A1234560 held is kept in BACKUPS/TIME-A1234560.bin | 0
F1 backups folder unusable | none | 0 | pagerprog: no backup: cannot open 'DIR/state': Not a directory; make it a folder, or set XDG_STATE_HOME to one; the form keeps a copy of the pager before F1 writes it (--no-backup starts it without) | 1
F4 backups folder unusable | none | 0 | pagerprog: no backup: cannot open 'DIR/state': Not a directory; make it a folder, or set XDG_STATE_HOME to one; the form keeps a copy of the pager before F1 writes it (--no-backup starts it without) | 1
TABLE
copies_check "$top/want" "$top/got"
echo ok
