#!/bin/bash
# The log of a batch of pagers (--simulate=DIR/pager-%02d.bin) in a real
# terminal:
# - --log or --trace naming one of the batch's pager files is refused before
#   the port, status 2, one line, every pager file as it was;
# - a new log's columns name the adapter and the profile;
# - a pager stopped by a signal in its write has its row, saying how far the
#   write got, before the program ends with 128 + signal;
# - on a full disk (a small file system of the test's own) a row that does
#   not fit is taken back: the log is as it was, one line names it, status 1,
#   the batch ends there; the next run's row is whole.
set -u
. "$(dirname "$0")/lib.sh"
# The stops need faultfs (tests/fuse, FAULTFS in the environment): a write of
# the pager's memory file held at word 64 is where the signal comes.
if [ -z "${FAULTFS:-}" ] || [ ! -w /dev/fuse ]; then
    echo "SKIP: no faultfs or no /dev/fuse"
    exit 77
fi
e2e_init "$1"
D=$E2E_DIR
FS_PID=
fs_stop() {
    if [ -n "$FS_PID" ]; then
        fusermount3 -u -z -q "$D/mnt" 2>/dev/null || umount -l "$D/mnt" 2>/dev/null
        kill "$FS_PID" 2>/dev/null
        wait "$FS_PID" 2>/dev/null
        FS_PID=
    fi
}
trap 'fs_stop; e2e_cleanup' EXIT
# held_start: $D/mnt shows $D/back, the first write at word 64 of a file
# waiting until $D/go exists ($D/go.held while it waits).
held_start() {
    fs_stop
    rm -rf "$D/back" "$D/go" "$D/go.held" && mkdir -p "$D/back" "$D/mnt"
    "$FAULTFS" "$D/mnt" --backing="$D/back" --hold-write-at=128 --release="$D/go" >"$D/faultfs.log" 2>&1 &
    FS_PID=$!
    e2e_poll "faultfs to mount" mountpoint -q "$D/mnt"
}
# stop_held PID: SIGTERM to PID while its write of word 64 waits, then the write let go.
stop_held() {
    e2e_poll "the write of word 64" test -e "$D/go.held"
    kill -TERM "$1"
    touch "$D/go"
}
joined() { e2e_capture -J | tr -s ' '; }
fields() { # fields LOG: the number of fields of each line, as "5 5 5"
    python3 -c 'import csv, sys; print(" ".join(str(len(r)) for r in csv.reader(open(sys.argv[1], newline=""))))' "$1"
}

printf 'address_a = 1000000\ngreeting = SITE 7\n' >"$D/site.profile"
mkdir "$D/pagers"
head -c 512 /dev/zero | tr '\0' '\377' >"$D/pagers/pager-02.bin"
cp "$D/pagers/pager-02.bin" "$D/blank.bin"
ln -s pagers/pager-02.bin "$D/link.csv"

# 1. A log or trace that is one of the batch's pager files.
refused() { # refused WHAT NAMED ARGS...: status 2, one line naming NAMED
    local what=$1 named=$2
    shift 2
    e2e_start program "$D/site.profile" --step=8 --force --simulate="$D/pagers/pager-%02d.bin" "$@"
    e2e_expect_status 2
    joined | grep -qF -- "name the same file '$named'; give each its own" || e2e_fail "$what: not refused"
    [ "$(e2e_capture | grep -c '^pagerprog: ')" = 1 ] || e2e_fail "$what: not one line"
    e2e_lacks_text "Connect pager" || e2e_fail "$what: asked for a pager"
    [ "$(ls "$D/pagers")" = pager-02.bin ] || e2e_fail "$what: pager files $(ls "$D/pagers")"
    cmp -s "$D/pagers/pager-02.bin" "$D/blank.bin" || e2e_fail "$what: pager 2's file changed"
}
refused "--log = pager 1" "$D/pagers/pager-01.bin" --count=3 --log="$D/pagers/pager-01.bin"
refused "--log = pager 3" "$D/pagers/pager-03.bin" --count=3 --log="$D/pagers/pager-03.bin"
refused "--log = pager 2 by a link" "$D/link.csv" --count=3 --log="$D/link.csv"
refused "--trace = pager 1" "$D/pagers/pager-01.bin" --count=1 --trace="$D/pagers/pager-01.bin"
rm "$D/pagers/pager-02.bin"

# 2. SIGTERM in pager 1's write (a blank pager forced: almost every word
# differs), in a batch with a new log, while word 64 is being stored.
rm -f "$D/new.csv"
held_start
e2e_start program "$D/site.profile" --count=2 --step=8 --force --log="$D/new.csv" \
    --simulate="$D/mnt/pager-%02d.bin"
e2e_answer 1 2
stop_held "$(e2e_pid)"
rc=$(e2e_wait_exit)
[ "$rc" = 143 ] || e2e_fail "SIGTERM in the write: status $rc"
said=$(joined | grep -o "pager write stopped after word [0-9]* of [0-9]*")
[ "$(sed -n 1p "$D/new.csv")" = "time,index,address_a,result,backup,adapter,profile" ] ||
    e2e_fail "new log's header: $(cat "$D/new.csv")"
python3 - "$D/new.csv" "$said" "$D/site.profile" <<'PY' || e2e_fail "log of the stopped pager: $(cat "$D/new.csv")"
import csv, os, sys
rows = list(csv.DictReader(open(sys.argv[1], newline="")))
assert len(rows) == 1, rows
r = rows[0]
assert r["index"] == "1" and r["address_a"] == "1000000", r
assert r["result"].startswith("stopped: " + sys.argv[2] + ": the pager holds a partial image"), r
assert r["backup"] == "", r  # the pager was blank: nothing to keep
assert r["adapter"] == "simulate" and r["profile"] == sys.argv[3], r
PY
e2e_lacks_text "Connect pager 2 of 2" || e2e_fail "a stopped batch went on"

# The same for a single pager (no batch, no terminal), into the same log.
held_start
e2e_exec -b program "$D/site.profile" --force --log="$D/new.csv" --simulate="$D/mnt/one.bin" \
    </dev/null >"$D/out" 2>"$D/err"
pid=$!
stop_held "$pid"
wait "$pid"
rc=$?
fs_stop
[ "$rc" = 143 ] || e2e_fail "SIGTERM in a single pager's write: status $rc; $(cat "$D/err")"
said=$(grep -o "pager write stopped after word [0-9]* of [0-9]*: the pager holds a partial image" "$D/err")
[ -n "$said" ] || e2e_fail "stop line: $(cat "$D/err")"
[ "$(tail -1 "$D/new.csv" | cut -d, -f2-3)" = "1,1000000" ] || e2e_fail "no row for the single pager: $(cat "$D/new.csv")"
tail -1 "$D/new.csv" | grep -qF ",stopped: $said; write it again," ||
    e2e_fail "the single pager's row: $(tail -1 "$D/new.csv")"
[ "$(fields "$D/new.csv")" = "7 7 7" ] || e2e_fail "rows of the new log: $(fields "$D/new.csv")"

# 3. A row that does not fit on a full disk. The log begun earlier (its
# five columns) ends 30 bytes short of a page of the small file system, so
# that its first bytes fit and the rest does not.
e2e_full_fs
rm "$E2E_FULL_FS/filler"
log=$E2E_FULL_FS/log.csv
python3 - "$log" <<'PY'
import sys
head = "time,index,address_a,result,backup\n"
row = "2025-12-21T00:00:00Z,1,999,ok,\n"
last = "2025-12-21T00:00:00Z,1,99,ok,"
text = head + row * ((4096 - 30 - len(head) - 2 * len(row)) // len(row))
text += last + "x" * (4096 - 30 - len(text) - len(last) - 1) + "\n"
assert len(text) == 4096 - 30, len(text)
open(sys.argv[1], "w").write(text)
PY
dd if=/dev/zero of="$E2E_FULL_FS/filler" bs=4k 2>/dev/null
cp "$log" "$D/log.before"
rm -f "$D/pagers/"*
e2e_start program "$D/site.profile" --count=2 --step=8 --force --log="$log" \
    --simulate="$D/pagers/pager-%02d.bin"
e2e_answer 1 2
e2e_expect_status 1
joined | grep -qF "pagerprog: cannot add pager 1's row to log $log: No space left on device (the log is as it was); free space on its disk or name another file for --log" ||
    e2e_fail "no line for the row that did not fit"
cmp -s "$log" "$D/log.before" || e2e_fail "the log changed: $(tail -c 200 "$log")"
e2e_has_text "pager 1 of 2: A 1000000: programmed" || e2e_fail "pager 1 not programmed"
e2e_lacks_text "Connect pager 2 of 2" || e2e_fail "the batch went on unlogged"

rm "$E2E_FULL_FS/filler"
e2e_start program "$D/site.profile" --count=1 --step=8 --force --log="$log" \
    --simulate="$D/pagers/again-%02d.bin"
e2e_answer 1 1
e2e_expect_status 0
cmp -s <(head -c "$(stat -c %s "$D/log.before")" "$log") "$D/log.before" ||
    e2e_fail "the next run changed the rows before its own"
n=$(($(wc -l <"$D/log.before") + 1))
[ "$(fields "$log")" = "$(printf '5 %.0s' $(seq "$n") | sed 's/ $//')" ] ||
    e2e_fail "rows of the log: $(fields "$log"); $(tail -2 "$log")"
# (a blank pager: no backup to name)
tail -1 "$log" | grep -q "^[^,]*,1,1000000,ok,$" || e2e_fail "the next run's row: $(tail -1 "$log")"
echo "batch log OK"
