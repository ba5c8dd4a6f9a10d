#!/bin/bash
# The files a run must leave alone: an output (-o, --log, --trace) that is the
# memory file by any name (a symbolic or a hard link) is refused before the
# port, whatever the format or byte order; a file of the backups folder is
# never written (as -o, --log, --trace or the memory file, a hard link planted
# there included), and a backup named as kept has no other name that a run
# could change. Each refusal is status 2 and one line, the file unchanged.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR
MEM=$D/mem.bin

printf 'address_a = 1234567\nlanguage = Spanish\ngreeting = KEPT\n' >"$D/site.profile"
e2e_run program "$D/site.profile" --simulate="$MEM" --force --no-backup
e2e_expect_rc 0 "program the pager"
cp "$MEM" "$D/mem.before"
cp "$MEM" "$D/img.bin"
e2e_set_word "$D/img.bin" 100 0x1234

# refused WHAT EXPECT FILE ARGS...: status 2, one line holding EXPECT, FILE unchanged.
refused() {
    local what=$1 expect=$2 file=$3
    shift 3
    cp "$file" "$D/file.before"
    e2e_run "$@"
    e2e_expect_rc 2 "$what"
    grep -qF -- "$expect" "$D/err" || e2e_fail "$what: $(cat "$D/err")"
    [ "$(wc -l <"$D/err")" = 1 ] || e2e_fail "$what: not one line: $(cat "$D/err")"
    cmp -s "$file" "$D/file.before" || e2e_fail "$what: $file changed"
}

# --- an output that is the memory file ------------------------------------------
ln -s "$MEM" "$D/mem.link"
ln "$MEM" "$D/mem.hard"
refused "read -o the memory file, big-endian" "-o and --simulate name the same file" "$MEM" \
    read -o "$MEM" --byte-order=be --simulate="$MEM"
refused "read -o a symbolic link to it, as HEX" "-o and --simulate name the same file" "$MEM" \
    read -o "$D/mem.link" --format=ihex --simulate="$MEM"
refused "read -o a hard link to it" "-o and --simulate name the same file" "$MEM" \
    read -o "$D/mem.hard" --simulate="$MEM"
refused "program --log a hard link to it" "--log and --simulate name the same file" "$MEM" \
    program "$D/site.profile" --log="$D/mem.hard" --simulate="$MEM"
rm "$D/mem.link" "$D/mem.hard"

# --- the backups folder ---------------------------------------------------------
e2e_run read --simulate="$MEM"
e2e_expect_rc 0 "read, backed up"
B=$(ls "$E2E_BACKUPS"/*.bin)
[ "$(echo "$B" | wc -l)" = 1 ] || e2e_fail "not one backup: $B"
in_backups="a file of the backups folder '$E2E_BACKUPS', which the program never changes"
refused "write onto a backup as the memory file" "memory file '$B', $in_backups" "$B" \
    write "$D/img.bin" --force --simulate="$B"
refused "a new memory file in the backups folder" "memory file '$E2E_BACKUPS/new.bin', $in_backups" \
    "$B" read --simulate="$E2E_BACKUPS/new.bin"
[ ! -e "$E2E_BACKUPS/new.bin" ] || e2e_fail "a memory file was made in the backups folder"
refused "read -o the backup as HEX" "-o names '$B', $in_backups" "$B" \
    read -o "$B" --format=ihex --simulate="$MEM"
refused "read -o the backup big-endian" "-o names '$B', $in_backups" "$B" \
    read -o "$B" --byte-order=be --simulate="$MEM"
refused "--trace onto the backup" "--trace names '$B', $in_backups" "$B" \
    read --trace="$B" --simulate="$MEM"
refused "program --log onto the backup" "--log names '$B', $in_backups" "$B" \
    program "$D/site.profile" --log="$B" --simulate="$MEM"

# A hard link to the memory file planted in the folder as its newest backup:
# the memory file is then a file of the folder, and no write goes through it.
planted=$E2E_BACKUPS/29991231-235959Z-A1234567.bin
ln "$MEM" "$planted"
refused "write to a memory file with a name in the backups folder" "memory file '$MEM', $in_backups" \
    "$MEM" write "$D/img.bin" --simulate="$MEM"
rm "$planted"

# A backup with a second name elsewhere could be changed through it: it is
# not named as kept, and the read makes a new one.
ln "$B" "$D/second-name.bin"
e2e_run read --simulate="$MEM"
e2e_expect_rc 0 "read with the backup linked elsewhere"
! grep -qF "no new backup" "$D/err" || e2e_fail "a linked backup named as kept: $(cat "$D/err")"
[ "$(e2e_backups)" = 2 ] || e2e_fail "no new backup beside the linked one: $(ls "$E2E_BACKUPS")"
cmp -s "$MEM" "$D/mem.before" || e2e_fail "the memory file changed"
echo "PASS"
