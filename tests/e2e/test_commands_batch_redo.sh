#!/bin/bash
# A batch as a bench runs it, in a real terminal, each pager with its own
# memory file (--simulate=DIR/pager-%d.bin):
# - one line a pager ("pager 2 of 4: A 1000008: programmed 4 words; backup
#   FILE"), the adapter named once, the backups' folder once at the end;
#   --verbose gives the lines in full;
# - a failed pager (a blank memory, not forced) is offered at the next
#   question: r redoes it with its own address, memory file and log index,
#   the log keeps a row for each try, and a pass on a retry counts as
#   programmed; after a failed last pager the question offers the redo alone;
# - the summary names the failed pagers and the --only that redoes them;
#   --only=2,4 programs just those, pagers 1 and 3 untouched; a batch of
#   --only stopped with q names the --only that goes on.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR
joined() { e2e_capture -J -S - | tr -s ' '; }
address_of() { e2e_exec show "$1" </dev/null 2>/dev/null | sed -n 's/^address_a = //p'; }
language_of() { e2e_exec show "$1" </dev/null 2>/dev/null | sed -n 's/^language = //p'; }
rows() { python3 -c 'import csv, sys; print(" ".join(r["index"] + ":" + r["result"].split(":")[0] for r in csv.DictReader(open(sys.argv[1]))))' "$1"; }

printf 'address_a = 1000000\ngreeting = SITE 7\n' >"$D/site.profile"
printf 'address_a = 1000000\nlanguage = Spanish\ngreeting = SITE 7\n' >"$D/bench.profile"
# A site of four pagers holding their own addresses (programmed once, each
# run starts from copies); pager 2 and 4 seated wrong (a blank memory) until
# the test puts them right.
for k in 1 2 3 4; do
    e2e_programmed "$D/good-$k.bin" "$D/site.profile" "pager $k of the site" \
        --set address_a=$((1000000 + 8 * (k - 1)))
done
site() {
    rm -rf "$D/p" && mkdir "$D/p"
    local k
    for k in 1 2 3 4; do cp "$D/good-$k.bin" "$D/p/pager-$k.bin"; done
    e2e_blank "$D/p/pager-2.bin"
}
# programmed K...: pagers K hold their own addresses and the bench's settings.
programmed() {
    local k
    for k in "$@"; do
        [ "$(address_of "$D/p/pager-$k.bin")" = $((1000000 + 8 * (k - 1))) ] || e2e_fail "pager $k's address"
        [ "$(language_of "$D/p/pager-$k.bin")" = Spanish ] || e2e_fail "pager $k not programmed"
    done
}
batch=(program "$D/bench.profile" --count=4 --simulate="$D/p/pager-%d.bin")

# 1. Pager 2 fails, is seated right and redone with r; pager 4 fails, is
# redone without being mended (fails again), then the batch ends.
site
e2e_blank "$D/p/pager-4.bin"
e2e_start -s 100x40 "${batch[@]}" --log="$D/one.csv"
e2e_answer 1 4
e2e_answer 2 4
e2e_wait_text "Connect pager 3 of 4 and press Enter (r to redo pager 2, q to stop)"
joined | grep -qF "pagerprog: pager 2 of 4: A 1000008: failed: the pager's memory holds no settings" ||
    e2e_fail "no one line for the failed pager 2"
cp "$D/good-2.bin" "$D/p/pager-2.bin"
e2e_keys r Enter
e2e_wait_text "pager 2 of 4: A 1000008: programmed"
e2e_answer 3 4
e2e_answer 4 4
e2e_wait_text "Press Enter to end the batch (r to redo pager 4)"
e2e_keys r Enter
failed_twice() { [ "$(joined | grep -c 'pager 4 of 4: A 1000024: failed')" = 2 ]; }
e2e_poll "pager 4's second failure" failed_twice
e2e_wait_text "Press Enter to end the batch (r to redo pager 4)"
e2e_keys Enter
e2e_expect_status 3
out=$(joined)
grep -qF "batch: 3 of 4 pagers programmed, 1 failed, 0 not done; logged in $D/one.csv" <<<"$out" ||
    e2e_fail "summary"
grep -qxF "pagerprog: pager 4 of 4 failed; to redo it: the same command with --only=4" <<<"$out" ||
    e2e_fail "no --only named for pager 4"
grep -qxF "pagerprog: the backups of this batch are in $E2E_BACKUPS (pagerprog backups lists them)" <<<"$out" ||
    e2e_fail "the backups' folder is not named"
# One line a pager: no line of a backup's path of its own, the adapter once.
[ "$(grep -c '^pagerprog: adapter: ' <<<"$out")" = 1 ] || e2e_fail "the adapter named more than once"
grep -q "what the pager held is kept in" <<<"$out" && e2e_fail "a backup on a line of its own"
grep -qE "^pager 3 of 4: A 1000016: programmed [0-9]+ words; backup [0-9]{8}-[0-9]{6}Z-A1000016\.bin$" <<<"$out" ||
    e2e_fail "pager 3's line"
[ "$(rows "$D/one.csv")" = "1:ok 2:failed 2:ok 3:ok 4:failed 4:failed" ] || e2e_fail "log rows: $(rows "$D/one.csv")"
programmed 1 2 3
cmp -s "$D/p/pager-4.bin" <(head -c 512 /dev/zero | tr '\0' '\377') || e2e_fail "the refused pager 4 was changed"

# 2. Pagers 2 and 4 fail and the batch goes on; the summary names --only=2,4,
# which then programs just those two once they are seated right.
site
e2e_blank "$D/p/pager-4.bin"
e2e_start -s 100x40 "${batch[@]}" --log="$D/two.csv"
for k in 1 2 3 4; do e2e_answer $k 4; done
e2e_wait_text "Press Enter to end the batch (r to redo pager 4)"
e2e_keys Enter
e2e_expect_status 3
joined | grep -qxF "pagerprog: pagers 2 and 4 of 4 failed; to redo them: the same command with --only=2,4" ||
    e2e_fail "no --only=2,4 named"
cp "$D/good-2.bin" "$D/p/pager-2.bin"
cp "$D/good-4.bin" "$D/p/pager-4.bin"
cp "$D/p/pager-1.bin" "$D/one.before"
cp "$D/p/pager-3.bin" "$D/three.before"
e2e_start -s 100x40 "${batch[@]}" --log="$D/two.csv" --only=2,4
e2e_answer 2 4
e2e_answer 4 4
e2e_wait_text "batch of pagers 2,4 of 4: 2 of 2 pagers programmed, 0 failed, 0 not done"
e2e_expect_status 0
e2e_lacks_text "Connect pager 1 of 4" || e2e_fail "--only asked for pager 1"
e2e_lacks_text "Connect pager 3 of 4" || e2e_fail "--only asked for pager 3"
cmp -s "$D/p/pager-1.bin" "$D/one.before" || e2e_fail "--only=2,4 changed pager 1"
cmp -s "$D/p/pager-3.bin" "$D/three.before" || e2e_fail "--only=2,4 changed pager 3"
programmed 2 4
[ "$(rows "$D/two.csv")" = "1:ok 2:failed 3:ok 4:failed 2:ok 4:ok" ] || e2e_fail "log rows: $(rows "$D/two.csv")"

# 3. A batch of --only stopped with q names the --only that goes on; --verbose
# gives each pager's lines in full.
e2e_start -s 100x40 "${batch[@]}" --only=3,1,4 --verbose
e2e_answer 3 4
e2e_wait_text "Connect pager 1 of 4 and press Enter (q to stop)"
e2e_keys q Enter
e2e_expect_status 1
out=$(joined)
grep -qF "batch of pagers 3,1,4 of 4: 1 of 3 pagers programmed, 0 failed, 2 not done" <<<"$out" || e2e_fail "summary"
grep -qxF "pagerprog: stopped at pager 1 of 4; to go on: the same command with --only=1,4" <<<"$out" ||
    e2e_fail "no --only=1,4 named"
grep -qF "pager 3 of 4: programmed, address A 1000016, 0 words written, 256 verified" <<<"$out" ||
    e2e_fail "--verbose: no line in full"
grep -qF "pagerprog: pager 3 of 4: what the pager held is kept in $E2E_BACKUPS/" <<<"$out" ||
    e2e_fail "--verbose: no line naming the backup"
echo "batch redo OK"
