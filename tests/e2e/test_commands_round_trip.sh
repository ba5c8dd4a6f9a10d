#!/bin/bash
# What show prints, program reads back: a pager holding values the form cannot
# set (a greeting with NUL bytes, a language code with no name) is shown, and
# the printed profile programmed onto the same pager writes no word. Names a
# command prints on stdout reach the terminal escaped, never as raw ESC.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR


# A programmed pager, then values only another tool could have put there.
MEM=$D/pager.bin
printf 'address_a = 1234567\ngreeting = HELLO\n' >"$D/site.profile"
e2e_run program "$D/site.profile" --force --simulate="$MEM"
e2e_expect_rc 0 "program of a blank pager with --force"
e2e_set_word "$MEM" 224 0x0041 # "A" then NUL
w8=$(e2e_word "$MEM" 8)
e2e_set_word "$MEM" 8 $(((w8 & ~0x7000) | 0x6000)) # language code 6: no name on the form

cp "$MEM" "$D/image.bin"
e2e_run show "$D/image.bin"
e2e_expect_rc 0 "show of the image"
cp "$D/out" "$D/shown.profile"
grep -q '^# greeting' "$D/shown.profile" || e2e_fail "the NUL greeting is not a comment: $(cat "$D/shown.profile")"
grep -q '^# language' "$D/shown.profile" || e2e_fail "language 6 is not a comment: $(cat "$D/shown.profile")"
e2e_run program "$D/shown.profile" --simulate="$MEM"
e2e_expect_rc 0 "program of what show printed"
grep -q "programmed, address A 1234567, 0 words written, 256 verified" "$D/out" ||
    e2e_fail "program of show's profile wrote words: $(cat "$D/out")"
cmp -s "$MEM" "$D/image.bin" || e2e_fail "the pager's memory changed"

# An image name holding ESC and BEL: printed escaped on stdout.
ODD=$D/$'odd\033]0;x\007.bin'
cp "$D/image.bin" "$ODD"
for cmd in verify write; do
    e2e_run "$cmd" "$ODD" --simulate="$MEM"
    e2e_expect_rc 0 "$cmd of an image with control codes in its name"
    if grep -q $'\033' "$D/out" || grep -q $'\007' "$D/out"; then
        e2e_fail "$cmd printed a raw control code: $(od -c "$D/out" | head -3)"
    fi
    grep -qF 'odd\x1b]0;x\x07.bin' "$D/out" || e2e_fail "$cmd did not name the image escaped: $(cat "$D/out")"
done

echo "round trip OK"
