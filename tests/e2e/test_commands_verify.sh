#!/bin/bash
# verify against a profile and against an image, with no terminal: a profile
# whose settings the pager holds gives 0, one that differs gives 3 and a line
# per setting with both values; a 512-byte file of any name is an image; an
# image that differs lists its settings, then its first 16 words and how many
# more. read -o names the file it saved (not with --quiet). A profile's bad
# lines are said all at once, for program and verify alike.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR
MEM=$D/pager.bin

# Backups are not what these cases are about.
run() { e2e_run "$@" --no-backup; }
expect_out() {
    [ "$(cat "$D/out")" = "$1" ] || e2e_fail "$2: stdout '$(cat "$D/out")', expected '$1'"
}

# A blank pager given a site's settings.
printf 'address_a = 1234567\nlanguage = Spanish\nlockout = 30 Seconds\ngreeting = SITE 7\n' \
    >"$D/site.profile"
run program "$D/site.profile" --simulate="$MEM" --force
e2e_expect_rc 0 "program the pager"

# --- verify PROFILE: each case a profile, its status and all of stdout --------
check() {
    local name=$1 text=$2 status=$3 out=$4
    printf '%b' "$text" >"$D/$name"
    run verify "$D/$name" --simulate="$MEM" --quiet
    e2e_expect_rc "$status" "verify $name"
    expect_out "$out" "verify $name"
    if [ "$status" = 0 ]; then
        [ ! -s "$D/err" ] || e2e_fail "verify $name wrote to stderr: $(cat "$D/err")"
    else
        [ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "verify $name: not one error line: $(cat "$D/err")"
        grep -qF "the pager differs from $D/$name in" "$D/err" ||
            e2e_fail "verify $name: $(cat "$D/err")"
    fi
}
check same.profile 'address_a = 1234567\nlockout = 30 Seconds\n' 0 \
    "the pager holds the settings of $D/same.profile (2 of 15 given)"
check site.txt 'language = English\nlockout = 30 Seconds\nota = Enable\n' 3 \
    "language: pager Spanish, profile English
ota: pager Disable, profile Enable"
check greeting 'greeting = "SITE 7 "\naddress_b = 8\n' 3 "address_b: pager 0, profile 8"
check quoted.profile 'greeting = " SITE 7"\n' 3 'greeting: pager SITE 7, profile " SITE 7"'

# --- verify IMAGE: by its size, whatever its name ------------------------------
run read --simulate="$MEM" -o "$D/image"
e2e_expect_rc 0 "read -o"
[ "$(grep -v '^pagerprog: adapter: ' "$D/err")" = "saved the pager's memory in $D/image" ] ||
    e2e_fail "read -o does not name its file: '$(cat "$D/err")'"
run read --simulate="$MEM" -o "$D/image" --quiet
[ ! -s "$D/err" ] || e2e_fail "read -o --quiet said '$(cat "$D/err")'"
run verify "$D/image" --simulate="$MEM"
e2e_expect_rc 0 "verify of a 512-byte file without a name ending"
expect_out "the pager holds $D/image (256 words)" "verify of the image"

# Spanish (word 8) to English, and twenty words the form does not own.
cp "$D/image" "$D/other"
python3 - "$D/other" <<'PY'
import struct, sys
b = bytearray(open(sys.argv[1], "rb").read())
w = list(struct.unpack("<256H", b))
w[8] &= ~0x7000
for n in range(179, 199):
    w[n] ^= 0x0101
open(sys.argv[1], "wb").write(struct.pack("<256H", *w))
PY
run verify "$D/other" --simulate="$MEM" --quiet
e2e_expect_rc 3 "verify of an image that differs"
[ "$(sed -n 1p "$D/out")" = "language: pager Spanish, image English" ] ||
    e2e_fail "verify does not name the setting first: $(cat "$D/out")"
sed -n 2p "$D/out" | grep -qxE 'word 8: pager 0x[0-9A-F]{4}, image 0x[0-9A-F]{4}' ||
    e2e_fail "verify does not list word 8: $(cat "$D/out")"
[ "$(grep -c '^word ' "$D/out")" = 16 ] || e2e_fail "not 16 words listed: $(cat "$D/out")"
[ "$(tail -1 "$D/out")" = "... and 5 more differing words (--verbose lists them all)" ] ||
    e2e_fail "no count of the rest: $(tail -1 "$D/out")"
[ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "verify's error is not one line: $(cat "$D/err")"
grep -qF "in 21 of 256 words (first: word 8 holds" "$D/err" || e2e_fail "verify: $(cat "$D/err")"

# --- every bad line of a profile at once, before the port is touched ----------
printf 'language = Klingon\n# fine\nlockout = 45 Seconds\naddress_b 8\nota = Enable\n' >"$D/bad.profile"
cp "$MEM" "$D/kept.bin"
for command in program verify; do
    run "$command" "$D/bad.profile" --simulate="$MEM"
    e2e_expect_rc 2 "$command of a bad profile"
    [ "$(wc -l <"$D/err")" = 3 ] || e2e_fail "$command: not three lines: $(cat "$D/err")"
    for n in 1 3 4; do
        grep -q "^pagerprog: $D/bad.profile:$n: " "$D/err" ||
            e2e_fail "$command: line $n not said: $(cat "$D/err")"
    done
    [ ! -s "$D/out" ] || e2e_fail "$command of a bad profile printed: $(cat "$D/out")"
done
cmp -s "$MEM" "$D/kept.bin" || e2e_fail "a refused profile changed the pager"

echo "verify OK"
