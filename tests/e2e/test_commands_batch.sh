#!/bin/bash
# A batch of pagers in a real terminal: three pagers with step 8, each with
# its own memory file (--simulate=DIR/pager-%02d.bin), asked for one by one on
# the terminal; three memory files with addresses A, A+8, A+16, three log
# lines, no backup (blank pagers hold nothing to keep). Then a batch where the second pager is blank (it fails
# and the batch goes on, status 3), one stopped with q, and one that ends at
# its failed pager with --stop-on-error. A batch stopped with q ends with 1
# and says how to go on; the same command with --first=K (and --step left
# to its default of 8) does pagers K to N: their addresses, memory files and
# log indices are those of the whole batch.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR
address_of() {
    env XDG_STATE_HOME="$D/state" "$E2E_BIN" show "$1" | sed -n 's/^address_a = //p'
}

printf 'address_a = 1000000\nlanguage = Linguist\ngreeting = SITE 7\n' >"$D/site.profile"
mkdir "$D/pagers"
printf 'time,index,address_a,result,backup\n' >"$D/log.csv" # a log an earlier run began
e2e_start program "$D/site.profile" --count=3 --step=8 --force --log="$D/log.csv" \
    --simulate="$D/pagers/pager-%02d.bin"
for k in 1 2 3; do e2e_answer $k 3; done
e2e_wait_text "batch: 3 of 3 pagers programmed, 0 failed, 0 not done"
e2e_expect_status 0
for k in 1 2 3; do
    f=$D/pagers/pager-0$k.bin
    [ -f "$f" ] || e2e_fail "no memory file $f"
    a=$(address_of "$f")
    [ "$a" = $((1000000 + 8 * (k - 1))) ] || e2e_fail "pager $k has address A '$a'"
done
[ "$(ls "$D/pagers" | wc -l)" = 3 ] || e2e_fail "files: $(ls "$D/pagers")"
[ "$(sed -n 1p "$D/log.csv")" = "time,index,address_a,result,backup" ] || e2e_fail "log header: $(head -1 "$D/log.csv")"
[ "$(wc -l <"$D/log.csv")" = 4 ] || e2e_fail "log lines: $(cat "$D/log.csv")"
python3 - "$D/log.csv" "$E2E_BACKUPS" <<'PY' || e2e_fail "log: $(cat "$D/log.csv")"
import csv, os, sys
rows = list(csv.DictReader(open(sys.argv[1])))
assert [r["index"] for r in rows] == ["1", "2", "3"], rows
assert [r["address_a"] for r in rows] == ["1000000", "1000008", "1000016"], rows
assert all(r["result"] == "ok" for r in rows), rows
# before programming, each pager was blank: it held nothing to keep
assert all(r["backup"] == "" for r in rows), rows
PY
[ "$(e2e_backups)" = 0 ] || e2e_fail "$(e2e_backups) backups of blank pagers, expected none"

# The second pager blank and not forced: it fails, the batch goes on.
mkdir "$D/mixed"
cp "$D/pagers/pager-01.bin" "$D/mixed/pager-1.bin"
cp "$D/pagers/pager-03.bin" "$D/mixed/pager-3.bin"
e2e_start program "$D/site.profile" --count=3 --step=8 --log="$D/mixed.csv" \
    --simulate="$D/mixed/pager-%d.bin"
for k in 1 2 3; do e2e_answer $k 3; done
e2e_wait_text "batch: 2 of 3 pagers programmed, 1 failed, 0 not done"
e2e_expect_status 3
e2e_has_text "pager 2 of 3: A 1000008: failed: the pager's memory holds no settings" || e2e_fail "no line for the failed pager"
grep -q '^[^,]*,2,1000008,"\?failed: ' "$D/mixed.csv" || e2e_fail "log: $(cat "$D/mixed.csv")"
[ "$(address_of "$D/mixed/pager-3.bin")" = 1000016 ] || e2e_fail "pager 3 after the failed one"

# q stops the batch before its second pager: pagers left undone are no
# success.
e2e_start program "$D/site.profile" --count=3 --step=8 --simulate="$D/pagers/pager-%02d.bin"
e2e_answer 1 3
e2e_wait_text "Connect pager 2 of 3 and press Enter (q to stop)"
e2e_keys q Enter
e2e_wait_text "batch: 1 of 3 pagers programmed, 0 failed, 2 not done"
e2e_expect_status 1
e2e_capture -J | grep -qxF "pagerprog: stopped at pager 2 of 3; to go on, add --first=2 to the same command" ||
    e2e_fail "no line saying how to go on"

# Resumed: a batch of four stopped at its third pager, then the same command
# with --first=3. No --step: the site's step of 8.
mkdir "$D/resumed"
resume=(program "$D/site.profile" --count=4 --force --log="$D/resumed.csv"
    --simulate="$D/resumed/pager-%02d.bin")
e2e_start "${resume[@]}"
e2e_answer 1 4
e2e_answer 2 4
e2e_wait_text "Connect pager 3 of 4 and press Enter (q to stop)"
e2e_keys q Enter
e2e_wait_text "batch: 2 of 4 pagers programmed, 0 failed, 2 not done"
e2e_expect_status 1
e2e_capture -J | grep -qF "stopped at pager 3 of 4; to go on, add --first=3 to the same command" || e2e_fail "no --first=3 named"
cp "$D/resumed/pager-01.bin" "$D/pager-01.before"
e2e_start "${resume[@]}" --first=3
e2e_answer 3 4
e2e_answer 4 4
e2e_wait_text "batch from pager 3 of 4: 2 of 2 pagers programmed, 0 failed, 0 not done"
e2e_expect_status 0
e2e_lacks_text "Connect pager 1 of 4" || e2e_fail "the resumed batch asked for pager 1"
e2e_lacks_text "Connect pager 2 of 4" || e2e_fail "the resumed batch asked for pager 2"
[ "$(ls "$D/resumed")" = "$(printf 'pager-01.bin\npager-02.bin\npager-03.bin\npager-04.bin')" ] ||
    e2e_fail "files: $(ls "$D/resumed")"
cmp -s "$D/resumed/pager-01.bin" "$D/pager-01.before" || e2e_fail "the resumed batch changed pager 1"
for k in 1 2 3 4; do
    a=$(address_of "$D/resumed/pager-0$k.bin")
    [ "$a" = $((1000000 + 8 * (k - 1))) ] || e2e_fail "resumed: pager $k has address A '$a'"
done
python3 - "$D/resumed.csv" <<'PY' || e2e_fail "log: $(cat "$D/resumed.csv")"
import csv, sys
rows = list(csv.DictReader(open(sys.argv[1])))
assert [(r["index"], r["address_a"]) for r in rows] == [
    ("1", "1000000"), ("2", "1000008"), ("3", "1000016"), ("4", "1000024")], rows
PY

# --stop-on-error: the failed second pager ends the batch.
rm "$D/mixed/pager-2.bin"
e2e_start program "$D/site.profile" --count=3 --step=8 --stop-on-error \
    --simulate="$D/mixed/pager-%d.bin"
e2e_answer 1 3
e2e_answer 2 3
e2e_wait_text "batch: 1 of 3 pagers programmed, 1 failed, 1 not done"
e2e_expect_status 3
e2e_lacks_text "Connect pager 3 of 3" || e2e_fail "--stop-on-error asked for pager 3"

# An address beyond 2097151 is refused before the first pager.
env XDG_STATE_HOME="$D/state" "$E2E_BIN" program "$D/site.profile" --count=3 --step=600000 \
    --simulate="$D/pagers/x-%d.bin" </dev/null 2>"$D/err"
[ $? = 2 ] || e2e_fail "an address past 2097151 was not refused with 2"
grep -q "beyond 2097151" "$D/err" || e2e_fail "$(cat "$D/err")"
[ ! -e "$D/pagers/x-1.bin" ] || e2e_fail "the refused batch touched pager 1"
echo "batch OK"
