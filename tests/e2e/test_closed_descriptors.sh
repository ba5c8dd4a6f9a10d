#!/bin/bash
# Started with standard error or output closed, the program must not take the
# first file it opens for them: with stderr closed the simulated memory file
# would become descriptor 2 and the timing-violation line would land in the
# pager's memory; with stdout closed the log would become descriptor 1 and
# the result line would land in the CSV.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR

# e2e_exec runs the binary; every redirection, closing ones too, is given
# around it.
# no_program_text FILE WHAT: FILE holds none of the program's own lines.
no_program_text() {
    ! grep -aq -e 'pagerprog:' -e 'programmed, address' -e 'written and verified' "$1" ||
        e2e_fail "$2 holds the program's own text: $(tr -c '[:print:]\n' . <"$1")"
}

printf 'address_a = 1000000\ngreeting = SITE 7\n' >"$D/site.profile"
e2e_exec program "$D/site.profile" --force --simulate="$D/first.bin" </dev/null >"$D/out" 2>"$D/err" ||
    e2e_fail "program of a blank pager: $(cat "$D/err")"
e2e_exec read --simulate="$D/first.bin" -o "$D/image.bin" </dev/null >"$D/out" 2>"$D/err" ||
    e2e_fail "read: $(cat "$D/err")"

# stderr closed: a fast bus on the slow part breaks its AC limits, so the run
# ends 1 with a line on stderr, which must go nowhere.
for start in blank image; do
    MEM=$D/closed-err-$start.bin
    [ $start = image ] && cp "$D/image.bin" "$MEM"
    e2e_exec write "$D/image.bin" --simulate="$MEM" --sim-part=slow --bus=fast --sim-access-ns=100 \
        </dev/null >"$D/out" 2>&-
    rc=$?
    [ "$rc" = 1 ] || e2e_fail "write with stderr closed ($start pager): status $rc, expected 1"
    [ "$(stat -c %s "$MEM")" = 512 ] || e2e_fail "memory file of $(stat -c %s "$MEM") bytes"
    no_program_text "$MEM" "the memory file ($start pager, stderr closed)"
done

# stdout closed: the result line of program, which would go to stdout. The
# pager is programmed and logged; the lost result line is said (status 1).
e2e_exec program "$D/site.profile" --force --simulate="$D/closed-out.bin" --log="$D/log.csv" \
    </dev/null >&- 2>"$D/err"
rc=$?
[ "$rc" = 1 ] || e2e_fail "program with stdout closed: status $rc; stderr: $(cat "$D/err")"
grep -qF "pagerprog: cannot write the results" "$D/err" ||
    e2e_fail "program with stdout closed: stderr: $(cat "$D/err")"
no_program_text "$D/log.csv" "the log (stdout closed)"
[ "$(wc -l <"$D/log.csv")" = 2 ] || e2e_fail "log: $(cat "$D/log.csv")"
no_program_text "$D/closed-out.bin" "the memory file (stdout closed)"

# Both closed, and stdin: the run still does its work and leaves its files clean.
e2e_exec program "$D/site.profile" --force --simulate="$D/closed-all.bin" --log="$D/all.csv" \
    0<&- >&- 2>&-
rc=$?
[ "$rc" = 1 ] || e2e_fail "program with 0, 1 and 2 closed: status $rc"
no_program_text "$D/all.csv" "the log (0, 1 and 2 closed)"
no_program_text "$D/closed-all.bin" "the memory file (0, 1 and 2 closed)"
[ "$(wc -l <"$D/all.csv")" = 2 ] || e2e_fail "log: $(cat "$D/all.csv")"
echo "closed descriptors: ok"
