#!/bin/bash
# pagerprog backups: the copies kept by reads and writes, newest first, one
# line each (time, address A, greeting, language, file), the folder named
# once; --address=A only that pager's; --json the same as an object. It
# reads files only: no folder is made, adapter options are refused, and a
# file named as a backup that is none (a link, a second link, the wrong
# size) is named on stderr and passed over; a folder others may write to is
# refused.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR
E2E_ENV=(TZ=UTC)

# Nothing kept yet: said, status 0, and the listing makes no folder.
e2e_run backups
e2e_expect_rc 0 "no backups yet"
grep -qxF "no backups in $E2E_BACKUPS yet: every whole read and every write keeps one" "$D/out" ||
    e2e_fail "$(cat "$D/out")"
[ ! -e "$D/state" ] || e2e_fail "the listing made a folder"

# Three pagers' worth: a read of pager A 1000000, a program of it (its
# old settings kept), a read of pager A 1000008, a read of a blank pager
# (which keeps none).
printf 'address_a = 1000000\ngreeting = FIRST\n' >"$D/one.profile"
e2e_run program "$D/one.profile" --force --no-backup --simulate="$D/one.bin"
e2e_expect_rc 0 "pager one"
e2e_run read --simulate="$D/one.bin"
e2e_expect_rc 0 "read of pager one"
e2e_run program "$D/one.profile" --set language=Spanish --set "greeting=NEW ONE" --simulate="$D/one.bin"
e2e_expect_rc 0 "program of pager one"
e2e_run program "$D/one.profile" --force --no-backup --set address_a=1000008 --set greeting=TWO \
    --set language=Linguist --simulate="$D/two.bin"
e2e_run read --simulate="$D/two.bin"
e2e_expect_rc 0 "read of pager two"
# A blank pager holds nothing to keep: no backup of it.
e2e_blank "$D/blank.bin"
e2e_run read --simulate="$D/blank.bin"
grep -qxF "pagerprog: blank pager: nothing to keep" "$D/err" || e2e_fail "blank read: $(cat "$D/err")"
[ "$(e2e_backups)" -ge 2 ] || e2e_fail "$(e2e_backups) backups"

e2e_run backups
e2e_expect_rc 0 "the listing"
python3 - "$D/out" "$E2E_BACKUPS" <<'PY' || e2e_fail "listing: $(cat "$D/out")"
import os, re, sys
lines = open(sys.argv[1]).read().splitlines()
folder = sys.argv[2]
files = sorted(os.listdir(folder), key=lambda n: (n[:16], int(re.sub(r".*-A[a-z0-9]+-?(\d*)\.bin", r"\1", n) or 1)), reverse=True)
assert lines[0] == "%d backups in %s, newest first:" % (len(files), folder), lines[0]
assert len(lines) == 1 + len(files), lines
line = re.compile(r"^(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC)  A (\S+) +(.*?) {2,}(\S*) +(\S+\.bin)$")
rows = []
for l, name in zip(lines[1:], files):
    m = line.match(l)
    assert m, l
    assert m.group(5) == name, (l, name)  # newest first
    t = name[:16]
    assert m.group(1) == "%s-%s-%s %s:%s:%s UTC" % (t[:4], t[4:6], t[6:8], t[9:11], t[11:13], t[13:15]), l
    assert folder not in l, l  # the folder is named once, above
    rows.append((m.group(2), m.group(3).strip(), m.group(4)))
# newest first: pager two, pager one as it was before the program
assert rows[0] == ("1000008", "TWO", "Linguist"), rows
assert rows[1] == ("1000000", "FIRST", "English"), rows
PY

# One pager's, and as JSON.
e2e_run backups --address=1000008
e2e_expect_rc 0 "--address"
[ "$(sed -n 1p "$D/out")" = "1 backup of address A 1000008 in $E2E_BACKUPS, newest first:" ] ||
    e2e_fail "$(cat "$D/out")"
[ "$(wc -l <"$D/out")" = 2 ] || e2e_fail "$(cat "$D/out")"
e2e_run backups --address=1234
grep -qxF "no backups of address A 1234 in $E2E_BACKUPS yet: every whole read and every write keeps one" "$D/out" ||
    e2e_fail "$(cat "$D/out")"
e2e_run backups --json --address=1000000
e2e_expect_rc 0 "--json"
python3 - "$D/out" "$E2E_BACKUPS" <<'PY' || e2e_fail "json: $(cat "$D/out")"
import json, sys
j = json.load(open(sys.argv[1]))
assert j["folder"] == sys.argv[2], j
b = j["backups"]
assert [x["greeting"] for x in b][-1] == "FIRST", b
assert all(x["address_a"] == 1000000 and x["settings"] for x in b), b
assert all(x["file"].startswith(sys.argv[2] + "/") and x["file"].endswith("-A1000000.bin") for x in b), b
assert all(x["time"].endswith("Z") and len(x["time"]) == 20 for x in b), b
assert [x["time"] for x in b] == sorted((x["time"] for x in b), reverse=True), b
PY

# Files named as backups that are none: named on stderr, passed over; a name
# that is no backup's is no concern of the listing.
newest=$(ls "$E2E_BACKUPS" | sort | tail -1)
ln -s "$D/one.bin" "$E2E_BACKUPS/20990101-000000Z-A1000000.bin"
ln "$D/two.bin" "$E2E_BACKUPS/20990101-000001Z-A1000008.bin"
head -c 100 /dev/zero >"$E2E_BACKUPS/20990101-000002Z-A1000016.bin"
echo notes >"$E2E_BACKUPS/notes.txt"
e2e_run backups
e2e_expect_rc 0 "with planted files"
for n in "20990101-000000Z-A1000000.bin is no backup (a symbolic link)" \
    "20990101-000001Z-A1000008.bin is no backup (a file of 2 links)" \
    "20990101-000002Z-A1000016.bin is no backup (100 bytes, not 512)"; do
    grep -qxF "pagerprog: $E2E_BACKUPS/$n" "$D/err" || e2e_fail "not named: $n; stderr: $(cat "$D/err")"
done
grep -q "2099\|notes" "$D/out" && e2e_fail "a file that is no backup was listed: $(cat "$D/out")"
sed -n 2p "$D/out" | grep -qF "$newest" || e2e_fail "the newest backup is not first: $(cat "$D/out")"

# A folder others may write to holds no trusted copies; adapter options are
# refused before anything is touched.
chmod 777 "$E2E_BACKUPS"
e2e_run backups
e2e_expect_rc 1 "a folder others may write to"
grep -qF "belongs to someone else or others may write to it" "$D/err" || e2e_fail "$(cat "$D/err")"
chmod 700 "$E2E_BACKUPS"
e2e_run backups --simulate="$D/new.bin"
e2e_expect_rc 2 "an adapter option"
grep -qxF "pagerprog: backups reads the backups folder only and touches no adapter; leave out --simulate" "$D/err" ||
    e2e_fail "$(cat "$D/err")"
[ ! -e "$D/new.bin" ] || e2e_fail "the refused listing made a memory file"
echo "backups OK"
