#!/bin/bash
# Images from other programmers through the built binary, with srec_cat
# (srecord) as the reference: a big-endian raw image and its Intel HEX and
# S-record forms written to a simulated pager leave the same memory file as
# the little-endian image, each saying on stderr what it found; read -o in
# HEX, S-record and big-endian gives files srec_cat turns back into the right
# bytes; a damaged HEX file is refused with status 2 naming its line, the
# pager's memory file untouched and no backup made.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
command -v srec_cat >/dev/null || e2e_fail "srec_cat is missing (apt-get install -y srecord)"
D=$E2E_DIR


# A pager's image: every word a different value, so a swap or a shift of one
# byte shows; word 12 the marker.
python3 - "$D" <<'PY'
import struct, sys
d = sys.argv[1]
w = [(0x1234 + 0x0301 * n) & 0xFFFF for n in range(256)]
w[12] = 0x5AA5
open(d + "/le.bin", "wb").write(struct.pack("<256H", *w))
open(d + "/be.bin", "wb").write(struct.pack(">256H", *w))
PY
srec_cat "$D/be.bin" -binary -o "$D/be.hex" -intel || e2e_fail "srec_cat would not write HEX"
srec_cat "$D/be.bin" -binary -o "$D/be.srec" -motorola || e2e_fail "srec_cat would not write S-record"
# The same HEX under a name with no extension of its own: --format says it.
cp "$D/be.hex" "$D/be-dump.txt"
cmp -s "$D/le.bin" "$D/be.bin" && e2e_fail "the two byte orders of the sample are the same"

# --- every form of the image writes the same memory ---------------------------
e2e_run write "$D/le.bin" --simulate="$D/ref.bin" --quiet --no-backup
e2e_expect_rc 0 "write of the little-endian image"
cmp -s "$D/ref.bin" "$D/le.bin" || e2e_fail "the little-endian image did not land as it is"
[ ! -s "$D/err" ] || e2e_fail "a little-endian image is the default, and said: $(cat "$D/err")"

for form in be.bin be.hex be.srec "be-dump.txt --format=ihex"; do
    set -- $form
    file=$1
    shift
    rm -f "$D/mem.bin"
    e2e_run write "$D/$file" "$@" --simulate="$D/mem.bin" --quiet --no-backup
    e2e_expect_rc 0 "write $form"
    cmp -s "$D/mem.bin" "$D/ref.bin" || e2e_fail "write $form: the memory differs from the little-endian image's"
    grep -qxF "written and verified: $D/$file (256 words written, 256 verified)" "$D/out" ||
        e2e_fail "write $form printed: $(cat "$D/out")"
    grep -qF "pagerprog: $D/$file: word 12 reads 0xA55A low byte first: a big-endian image" "$D/err" ||
        e2e_fail "write $form did not say it took a big-endian image: $(cat "$D/err")"
    [ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "write $form said more than the byte order: $(cat "$D/err")"
done

# verify and show take the same forms; --byte-order=le against a big-endian
# file reads it as it lies, so the pager differs from it.
e2e_run verify "$D/be.srec" --simulate="$D/ref.bin" --quiet
e2e_expect_rc 0 "verify of the S-record form"
e2e_run show "$D/be.hex"
e2e_expect_rc 0 "show of the HEX form"
e2e_run show "$D/le.bin"
cp "$D/out" "$D/show-le"
e2e_run show "$D/be.hex"
cmp -s "$D/out" "$D/show-le" || e2e_fail "show of the HEX form differs from the raw image's"
e2e_run verify "$D/be.bin" --byte-order=le --simulate="$D/ref.bin" --quiet
e2e_expect_rc 3 "verify with the byte order forced the wrong way"
[ "$(grep -c 'big-endian' "$D/err")" = 0 ] || e2e_fail "a forced order still spoke of the marker: $(cat "$D/err")"

# Bytes a HEX file does not give are erased, and said so.
head -n -3 "$D/be.hex" >"$D/short.hex"
tail -n 1 "$D/be.hex" >>"$D/short.hex"
e2e_run show "$D/short.hex"
grep -qF "pagerprog: $D/short.hex: bytes 0x1C0 to 0x1FF are not in the file: taken as erased (0xFF)" "$D/err" ||
    e2e_fail "a short HEX file did not say which bytes were taken as erased: $(cat "$D/err")"

# --- read -o in each format and order ------------------------------------------
for out in "x.hex -intel le.bin" "x.srec -motorola le.bin" "x.bin -binary be.bin --byte-order=be" \
    "y.hex -intel be.bin --byte-order=be" "y.dump -motorola le.bin --format=srec"; do
    set -- $out
    file=$1 kind=$2 want=$3
    shift 3
    e2e_run read --simulate="$D/ref.bin" -o "$D/$file" "$@" --quiet --no-backup
    e2e_expect_rc 0 "read -o $out"
    [ "$(stat -c %a "$D/$file")" = 600 ] || e2e_fail "read -o $file: mode $(stat -c %a "$D/$file")"
    srec_cat "$D/$file" $kind -o "$D/back.bin" -binary 2>"$D/srec_err" ||
        e2e_fail "srec_cat would not read $file: $(cat "$D/srec_err")"
    cmp -s "$D/back.bin" "$D/$want" || e2e_fail "read -o $out: srec_cat gives other bytes than $want"
done
grep -q '^:' "$D/x.hex" || e2e_fail "x.hex is not Intel HEX"
grep -q '^S1' "$D/y.dump" || e2e_fail "--format=srec did not write S-records to y.dump"

# --- a damaged HEX file: refused before the port, the memory untouched ------
python3 - "$D/be.hex" "$D/bad.hex" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
rec = lines[4]
lines[4] = rec[:-2] + ("00" if rec[-2:] != "00" else "01") # a wrong checksum on line 5
open(sys.argv[2], "w").write("\n".join(lines) + "\n")
PY
cp "$D/ref.bin" "$D/mem.bin"
cp "$D/mem.bin" "$D/mem.before"
touch -d '2001-01-01' "$D/mem.bin"
before=$(e2e_backups)
e2e_run write "$D/bad.hex" --simulate="$D/mem.bin" --quiet
e2e_expect_rc 2 "write of a damaged HEX file"
grep -qF "pagerprog: $D/bad.hex:5: checksum" "$D/err" || e2e_fail "the refusal does not name the line: $(cat "$D/err")"
[ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "the refusal is more than one line: $(cat "$D/err")"
[ ! -s "$D/out" ] || e2e_fail "a refused write printed: $(cat "$D/out")"
cmp -s "$D/mem.bin" "$D/mem.before" || e2e_fail "a refused write changed the pager's memory"
[ "$(stat -c %Y "$D/mem.bin")" = "$(date -d '2001-01-01' +%s)" ] ||
    e2e_fail "a refused write touched the memory file"
[ "$(e2e_backups)" = "$before" ] || e2e_fail "a refused write read the pager (a backup was made)"

# --- how an S-record file ends: srec_cat ends it with its data count record
# (S5) and no S7/S8/S9, which is taken; with neither, or a count record that
# does not count the data records, it is refused.
srec_cat "$D/le.bin" -binary -o "$D/count-end.srec" -motorola || e2e_fail "srec_cat would not write S-record"
[ "$(tail -n 1 "$D/count-end.srec" | cut -c1-2)" = S5 ] || e2e_fail "srec_cat's S-record does not end with S5"
! grep -q '^S[789]' "$D/count-end.srec" || e2e_fail "srec_cat's S-record has an S7/S8/S9 record"
head -n -1 "$D/count-end.srec" >"$D/no-end.srec"
python3 - "$D/count-end.srec" "$D/short-count.srec" <<'PY'
import sys
lines = open(sys.argv[1]).read().splitlines()
count = bytes.fromhex(lines[-1][2:])
b = bytes([count[0], count[1], count[2] - 1])                 # one data record fewer than the file holds
lines[-1] = "S5" + (b + bytes([~sum(b) & 0xFF])).hex().upper()
open(sys.argv[2], "w").write("\n".join(lines) + "\n")
PY
data_records=$(grep -c '^S1' "$D/count-end.srec")
for row in "count-end.srec 0" "no-end.srec 2 :$((data_records + 1)): the file ends with no end record" \
    "short-count.srec 2 :$((data_records + 2)): the count record says $((data_records - 1)) data records"; do
    set -- $row
    file=$1 want=$2
    shift 2
    e2e_run show "$D/$file"
    e2e_expect_rc "$want" "show of $file"
    [ $# = 0 ] || grep -qF "pagerprog: $D/$file$*" "$D/err" || e2e_fail "show of $file said: $(cat "$D/err")"
done

# A bad --format or --byte-order value is one line and the usage, status 2.
e2e_run write "$D/le.bin" --format=intel --simulate="$D/mem.bin"
e2e_expect_rc 2 "--format=intel"
grep -qxF "pagerprog: --format needs bin, ihex or srec, not 'intel'" "$D/err" ||
    e2e_fail "--format=intel said: $(cat "$D/err")"
e2e_run write "$D/le.bin" --byte-order=big --simulate="$D/mem.bin"
e2e_expect_rc 2 "--byte-order=big"
grep -qF "pagerprog: --byte-order needs le (low byte first) or be (high byte first), not 'big'" "$D/err" ||
    e2e_fail "--byte-order=big said: $(cat "$D/err")"
cmp -s "$D/mem.bin" "$D/mem.before" || e2e_fail "a bad option changed the pager's memory"
echo "PASS"
