#!/bin/bash
# A pager whose memory was replaced, through a CH341A programmer (emulated
# through umockdev, the real libusb): a 93C46 in its socket is named by probe
# (status 1), and write, program and read of it move no word into it (no
# write cycle, status 1, the line naming the part; read keeps no backup); a
# blank 93C56 (words 0 and 128 equal: size unproven) is found by write after
# its first word, which is put back: two write cycles, the memory as it was.
set -u
. "$(dirname "$0")/lib.sh"
ch341a_init "$1" "$2"
D=$E2E_DIR
C46="the pager's memory is a 93C46 in x16 organisation (64 x 16, 6 address bits), not the 256 x 16 93C66 a pager image needs"

# No parallel port nor device node of this machine is seen.
E2E_ENV=(PAGERPROG_PARPORT_ROOT="$D/none" PAGERPROG_DEV_ROOT="$D/none")
printf 'address_a = 1234567\n' >"$D/a.profile"
e2e_run program "$D/a.profile" --force --quiet --simulate="$D/lpt.mem"
e2e_expect_rc 0 "program on the simulated port"
e2e_run read -o "$D/image.bin" --quiet --simulate="$D/lpt.mem"
e2e_expect_rc 0 "read of the simulated port"

python3 -c 'import sys; open(sys.argv[1], "wb").write(bytes(range(128)))' "$D/c46.mem"
cp "$D/c46.mem" "$D/kept.mem"
for cmd in "write $D/image.bin" "program $D/a.profile --force"; do
    # shellcheck disable=SC2086
    e2e_run --memory="$D/c46.mem" --memory-part=93c46 --stats="$D/s.stats" -- $cmd --adapter=ch341a
    e2e_expect_rc 1 "$cmd on a 93C46"
    [ "$(tail -1 "$D/err")" = "pagerprog: $C46: nothing was written; fit a 93C66 (256 x 16)" ] ||
        e2e_fail "$cmd on a 93C46: $(cat "$D/err")"
    [ "$(ftdi_stat "$D/s.stats" write_cycles)" = 0 ] || e2e_fail "$cmd: a write cycle on the 93C46"
    cmp -s "$D/c46.mem" "$D/kept.mem" || e2e_fail "$cmd changed the 93C46"
done

rm -rf "$D/state"
e2e_run --memory="$D/c46.mem" --memory-part=93c46 -- read --adapter=ch341a
grep -qF "pagerprog: $C46: its words read as a 93C66's are no copy of it, and no backup was kept" "$D/err" ||
    e2e_fail "read of a 93C46: $(cat "$D/err")"
[ -z "$(ls -A "$D/state/pagerprog/backups" 2>/dev/null)" ] || e2e_fail "a backup of the 93C46's words"

e2e_run --memory="$D/c46.mem" --memory-part=93c46 -- probe --adapter=ch341a
e2e_expect_rc 1 "probe of a 93C46"
[ "$(tail -1 "$D/out")" = "part: $C46: write, program and F1 write nothing to it; fit a 93C66 (256 x 16)" ] ||
    e2e_fail "probe of a 93C46: $(cat "$D/out")"

python3 -c 'import sys; open(sys.argv[1], "wb").write(b"\xff" * 256)' "$D/c56.mem"
e2e_run --memory="$D/c56.mem" --memory-part=93c56 -- probe --adapter=ch341a
e2e_expect_rc 0 "probe of a 93C56"
[ "$(tail -1 "$D/out")" = "part: 93C66 or 93C56 in x16 organisation (8 address bits; 256 or 128 words: unproven, words 0 and 128 are equal)" ] ||
    e2e_fail "probe of a 93C56: $(cat "$D/out")"
e2e_run --memory="$D/c56.mem" --memory-part=93c56 --stats="$D/s.stats" -- write "$D/image.bin" --adapter=ch341a
e2e_expect_rc 1 "write on a 93C56"
grep -qF "93C56 in x16 organisation (128 x 16, 8 address bits; word 128 showed the word just written to word 0), not the 256 x 16 93C66 a pager image needs: the write stopped after word 0 and put it back as it was" "$D/err" ||
    e2e_fail "write on a 93C56: $(cat "$D/err")"
[ "$(ftdi_stat "$D/s.stats" write_cycles)" = 2 ] || e2e_fail "write on a 93C56: not word 0 and its put-back"
python3 -c 'import sys; sys.exit(open(sys.argv[1], "rb").read() != b"\xff" * 256)' "$D/c56.mem" ||
    e2e_fail "the 93C56 does not hold what it held"
echo "PASS"
