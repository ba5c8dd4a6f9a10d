#!/bin/bash
# diff and dump of the built binary on the simulated pager, with no terminal:
# two images alike and unlike, an image against a profile (only the settings
# it names), an image against the pager, a refused side; dump of an image and
# of the pager; and a usage error in two lines.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR

expect_out() {
    [ "$(cat "$D/out")" = "$1" ] || e2e_fail "$2: printed
$(cat "$D/out")
expected
$1"
}
# The words that differ between two images, as diff prints them: all of
# them (with --verbose), or the first LIMIT and a count of the rest.
word_lines() {
    python3 - "$@" <<'PY'
import struct, sys
an, bn = sys.argv[1], sys.argv[2]
limit = int(sys.argv[3]) if len(sys.argv) > 3 else 256
a = struct.unpack("<256H", open(an, "rb").read())
b = struct.unpack("<256H", open(bn, "rb").read())
n = [i for i in range(256) if a[i] != b[i]]
for i in n[:limit]:
    print(f"word {i}: {an} 0x{a[i]:04X}, {bn} 0x{b[i]:04X}")
if len(n) > limit:
    rest = len(n) - limit
    print(f"... and {rest} more differing word{'' if rest == 1 else 's'} (--verbose lists them all)")
print(f"{len(n)} of 256 words differ")
PY
}

cd "$D" || exit 1
# Two pagers' images as program leaves them: Spanish and HELLO, then English and HI.
printf 'address_a = 1234567\nlanguage = Spanish\ngreeting = HELLO\n' >site.txt
e2e_run program site.txt --force --simulate=pager.bin
e2e_expect_rc 0 "program of a blank pager"
cp pager.bin a.bin
e2e_run program site.txt --set language=English --set greeting=HI --simulate=pager.bin
e2e_expect_rc 0 "program of English and HI"
cp pager.bin b.bin

# --- diff of images ------------------------------------------------------------
e2e_run diff a.bin a.bin
e2e_expect_rc 0 "diff of an image with itself"
expect_out "a.bin and a.bin hold the same 256 words" "diff of an image with itself"

e2e_run diff a.bin b.bin --verbose
e2e_expect_rc 3 "diff of two images"
expect_out "language: a.bin Spanish, b.bin English
greeting: a.bin HELLO, b.bin HI
$(word_lines a.bin b.bin)" "diff of two images"
[ "$(grep -c '^word ' out)" -gt 16 ] || e2e_fail "too few words differ to show the limit: $(cat out)"
# Without --verbose: the first 16 words and a count of the rest.
e2e_run diff a.bin b.bin
e2e_expect_rc 3 "diff of two images, words limited"
expect_out "language: a.bin Spanish, b.bin English
greeting: a.bin HELLO, b.bin HI
$(word_lines a.bin b.bin 16)" "diff of two images, words limited"
[ -s "$D/err" ] && e2e_fail "diff of two images said on stderr: $(cat "$D/err")"
# One backup, of the second program (the first found a blank pager, which
# holds nothing to keep).
[ "$(e2e_backups)" = 1 ] || e2e_fail "diff of two files touched the pager: $(e2e_backups) backups"

# An image without settings: its words all the same.
head -c 512 /dev/zero >zero.bin
e2e_run diff zero.bin a.bin
e2e_expect_rc 3 "diff of a blank image"
grep -qxF "zero.bin holds no settings (word 12 is 0x0000, not 0x5AA5): only the words are compared" out ||
    e2e_fail "the blank image's line: $(cat out)"
grep -qxF "$(word_lines zero.bin a.bin | tail -1)" out || e2e_fail "no count of the words: $(cat out)"

# --- an image against a profile: only the fields it names ----------------------------
note="site.txt is a profile: only the settings it names are compared, no words"
e2e_run diff a.bin site.txt
e2e_expect_rc 0 "diff of an image and its profile"
expect_out "$note
a.bin and site.txt name the same settings" "diff of an image and its profile"
e2e_run diff b.bin site.txt
e2e_expect_rc 3 "diff of an image and another profile"
expect_out "$note
language: b.bin English, site.txt Spanish
greeting: b.bin HI, site.txt HELLO" "diff of an image and another profile"
# The greeting differs, but this profile leaves it out.
printf 'language = English\n' >english.txt
e2e_run diff english.txt b.bin
e2e_expect_rc 0 "diff of a profile naming one field"
expect_out "english.txt is a profile: only the settings it names are compared, no words
english.txt and b.bin name the same settings" "diff of a profile naming one field"

# --- against the pager, which holds b.bin's memory ----------------------------------
# A read of a memory the newest backup already holds saves none: start clean.
rm -f "$E2E_BACKUPS"/*
before=$(e2e_backups)
e2e_run diff site.txt --simulate=pager.bin
e2e_expect_rc 3 "diff of a profile and the pager"
expect_out "$note
language: site.txt Spanish, pager English
greeting: site.txt HELLO, pager HI" "diff of a profile and the pager"
[ "$(e2e_backups)" = $((before + 1)) ] || e2e_fail "the pager's read left no backup"
e2e_run diff b.bin --simulate=pager.bin --no-backup
e2e_expect_rc 0 "diff of the pager's own image"
expect_out "b.bin and pager hold the same 256 words" "diff of the pager's own image"
cmp -s pager.bin b.bin || e2e_fail "diff changed the pager's memory"

# --- refused sides: nothing compared, status 2, one line ------------------------------
printf 'language = Klingon\n' >bad.txt
head -c 100 /dev/zero >short.bin
for side in bad.txt short.bin; do
    e2e_run diff a.bin "$side"
    e2e_expect_rc 2 "diff with $side"
    [ -s "$D/out" ] && e2e_fail "diff with $side printed: $(cat "$D/out")"
    [ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "diff with $side: not one line: $(cat "$D/err")"
    grep -qF "$side" "$D/err" || e2e_fail "diff with $side does not name it: $(cat "$D/err")"
done

# --- dump -------------------------------------------------------------------------
e2e_run dump b.bin
e2e_expect_rc 0 "dump of an image"
[ "$(wc -l <"$D/out")" = 32 ] || e2e_fail "dump printed $(wc -l <"$D/out") lines, not 32"
want=$(python3 -c '
import struct
w = struct.unpack("<256H", open("b.bin", "rb").read())
print("000: " + " ".join("%04X" % v for v in w[0:8]))')
[ "$(sed -n 1p out)" = "$want" ] || e2e_fail "dump's first line: $(sed -n 1p out), expected $want"
[ "$(sed -n 29p out)" = "224: 4948 2020 2020 2020 2020 2020 2020 2020  |HI              |" ] ||
    e2e_fail "dump's greeting line: $(sed -n 29p out)"
cp out image.dump

rm -f "$E2E_BACKUPS"/*
before=$(e2e_backups)
e2e_run dump --simulate=pager.bin
e2e_expect_rc 0 "dump of the pager"
cmp -s out image.dump || e2e_fail "dump of the pager differs from dump of its image: $(diff out image.dump)"
[ "$(e2e_backups)" = $((before + 1)) ] || e2e_fail "dump of the pager left no backup"

# --- a usage error: its line, then where the help is --------------------------------
for args in "diff" "dump a.bin b.bin" "diff a.bin b.bin c.bin" "dump --bogus"; do
    # shellcheck disable=SC2086
    e2e_run $args
    e2e_expect_rc 2 "$args"
    [ "$(wc -l <"$D/err")" = 2 ] || e2e_fail "$args: not two lines: $(cat "$D/err")"
    [ "$(sed -n 2p "$D/err")" = "Try 'pagerprog --help' for more information." ] ||
        e2e_fail "$args: second line: $(sed -n 2p "$D/err")"
    sed -n 1p "$D/err" | grep -q '^pagerprog: ' || e2e_fail "$args: first line: $(cat "$D/err")"
done

echo "ok: diff and dump"
