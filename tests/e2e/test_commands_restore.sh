#!/bin/bash
# write writes only the words that differ (--all every word) and verifies
# all 256; with none differing it sends no EWEN, WRITE or EWDS (counted in
# the bus trace) and says the pager already holds the image.
# restore puts a pager's newest other backup back: after a program the pager
# holds again what it held before; it shows the settings that change and asks
# on the terminal (Enter alone leaves the pager, y writes), --yes writes
# without asking, no terminal and no --yes is status 2 before the port; a
# pager whose address has no other backup, or that holds no settings, is
# status 1 with one line naming pagerprog backups and restore BACKUP; restore
# BACKUP takes that file, and refuses one without settings (status 2).
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
e2e_init "$1"
D=$E2E_DIR
instructions() { python3 "$here/vcd_instructions.py" "$1"; }

printf 'address_a = 1000016\ngreeting = CUSTOMER\n' >"$D/customer.profile"
e2e_run program "$D/customer.profile" --force --no-backup --simulate="$D/pager.bin"
e2e_expect_rc 0 "the customer's pager"
cp "$D/pager.bin" "$D/customer.bin"

# --- write: only what differs ---------------------------------------------
e2e_run write "$D/customer.bin" --simulate="$D/pager.bin" --trace="$D/same.vcd"
e2e_expect_rc 0 "write of what the pager holds"
grep -qxF "the pager already holds $D/customer.bin (0 words written, 256 verified)" "$D/out" ||
    e2e_fail "$(cat "$D/out")"
[ "$(instructions "$D/same.vcd")" = "READ 512 WRITE 0 EWEN 0 EWDS 0" ] ||
    e2e_fail "nothing to write, yet: $(instructions "$D/same.vcd")"
cp "$D/customer.bin" "$D/one-word.bin"
e2e_set_word "$D/one-word.bin" 100 0x1234
for all in "" --all; do
    cp "$D/customer.bin" "$D/pager.bin"
    e2e_run write "$D/one-word.bin" $all --simulate="$D/pager.bin" --trace="$D/one.vcd"
    e2e_expect_rc 0 "write of one word that differs $all"
    cmp -s "$D/pager.bin" "$D/one-word.bin" || e2e_fail "the pager does not hold the image $all"
    n=1
    [ -n "$all" ] && n=256
    grep -qxF "written and verified: $D/one-word.bin ($n word$([ $n = 1 ] || echo s) written, 256 verified)" "$D/out" ||
        e2e_fail "$all: $(cat "$D/out")"
    [ "$(instructions "$D/one.vcd")" = "READ 512 WRITE $n EWEN 1 EWDS 1" ] ||
        e2e_fail "$all: $(instructions "$D/one.vcd")"
done
cp "$D/customer.bin" "$D/pager.bin"

# --- restore after a program --------------------------------------------------
e2e_run program "$D/customer.profile" --set language=Spanish --set greeting=SHOP --simulate="$D/pager.bin"
e2e_expect_rc 0 "the program restore undoes"
cp "$D/pager.bin" "$D/shop.bin"
e2e_run restore --yes --simulate="$D/pager.bin"
e2e_expect_rc 0 "restore after a program"
cmp -s "$D/pager.bin" "$D/customer.bin" || e2e_fail "restore did not put back what the program replaced"
kept=$(sed -n 's/^the newest backup of address A 1000016 that differs from the pager: \(.*\) (kept .*)$/\1/p' "$D/out")
[ -n "$kept" ] && cmp -s "$kept" "$D/customer.bin" || e2e_fail "the backup named: $(cat "$D/out")"
name=$(basename "$kept")
grep -qxF "language: pager Spanish, $name English" "$D/out" || e2e_fail "no language line: $(cat "$D/out")"
grep -qxF "greeting: pager SHOP, $name CUSTOMER" "$D/out" || e2e_fail "no greeting line: $(cat "$D/out")"
grep -qE "^[0-9]+ of 256 words differ$" "$D/out" || e2e_fail "no count of words: $(cat "$D/out")"
grep -qE "^written and verified: $kept \([0-9]+ words written, 256 verified\)$" "$D/out" ||
    e2e_fail "no written line: $(cat "$D/out")"
# What restore replaced is kept too: a second restore undoes the first.
e2e_run restore --yes --simulate="$D/pager.bin"
e2e_expect_rc 0 "a second restore"
cmp -s "$D/pager.bin" "$D/shop.bin" || e2e_fail "the second restore did not put back the first's"

# --- asked on the terminal ---------------------------------------------------
e2e_start -s 160x25 restore --simulate="$D/pager.bin"
e2e_wait_text "Write "
e2e_wait_text "? y and Enter writes it, Enter alone leaves the pager"
e2e_keys Enter
e2e_expect_status 1
e2e_has_text "pagerprog: nothing was written: the pager holds what it held" || e2e_fail "no line for Enter"
cmp -s "$D/pager.bin" "$D/shop.bin" || e2e_fail "Enter alone changed the pager"
e2e_start -s 160x25 restore --simulate="$D/pager.bin"
e2e_wait_text "Enter alone leaves the pager"
e2e_keys y Enter
e2e_expect_status 0
cmp -s "$D/pager.bin" "$D/customer.bin" || e2e_fail "y did not restore"

# No terminal and no --yes: refused before the port (no memory file made).
e2e_run restore --simulate="$D/new.bin"
e2e_expect_rc 2 "restore with no terminal"
grep -qxF "pagerprog: restore asks before it writes, and there is no terminal to ask on; give --yes to write without asking" "$D/err" ||
    e2e_fail "$(cat "$D/err")"
[ ! -e "$D/new.bin" ] || e2e_fail "the refused restore touched the port"

# --- nothing to restore -----------------------------------------------------
# A pager whose address has no backup (programmed without one).
e2e_run program "$D/customer.profile" --set address_a=1000024 --no-backup --simulate="$D/other.bin" --force
cp "$D/other.bin" "$D/other.before"
E2E_ENV=(XDG_STATE_HOME="$D/fresh")
e2e_run restore --yes --no-backup --simulate="$D/other.bin"
e2e_expect_rc 1 "restore with no backup"
grep -qxF "pagerprog: no backup of address A 1000024 is kept; pagerprog backups lists the backups, pagerprog restore BACKUP writes one" "$D/err" ||
    e2e_fail "$(cat "$D/err")"
cmp -s "$D/other.bin" "$D/other.before" || e2e_fail "restore without a backup changed the pager"
# Backed up as it is read: its only backup is then this very memory.
e2e_run restore --yes --simulate="$D/other.bin"
e2e_expect_rc 1 "restore with no other backup"
grep -qF "no backup of address A 1000024 differs from what the pager holds; pagerprog backups lists" "$D/err" ||
    e2e_fail "$(cat "$D/err")"
E2E_ENV=()
# A pager that holds no settings has no address to look for.
e2e_blank "$D/blank.bin"
e2e_run restore --yes --simulate="$D/blank.bin"
e2e_expect_rc 1 "restore of a blank pager"
grep -qF "holds no settings (word 12 is 0xFFFF, not 0x5AA5): a blank pager or another model: no address A to find its backups by; pagerprog backups lists the backups, pagerprog restore BACKUP writes one" "$D/err" ||
    e2e_fail "$(cat "$D/err")"
cmp -s "$D/blank.bin" <(head -c 512 /dev/zero | tr '\0' '\377') || e2e_fail "the blank pager was changed"

# --- restore BACKUP -----------------------------------------------------------
e2e_run restore "$D/shop.bin" --yes --simulate="$D/blank.bin"
e2e_expect_rc 0 "restore BACKUP onto a blank pager"
cmp -s "$D/blank.bin" "$D/shop.bin" || e2e_fail "restore BACKUP did not write it"
grep -qxF "the pager holds no settings (word 12 is 0xFFFF, not 0x5AA5)" "$D/out" || e2e_fail "$(cat "$D/out")"
e2e_run restore "$D/shop.bin" --yes --simulate="$D/blank.bin"
e2e_expect_rc 0 "restore BACKUP the pager holds"
grep -qxF "the pager already holds $D/shop.bin (0 words written, 256 verified)" "$D/out" || e2e_fail "$(cat "$D/out")"
e2e_blank "$D/erased.bin"
e2e_run restore "$D/erased.bin" --yes --simulate="$D/untouched.bin"
e2e_expect_rc 2 "restore of a file without settings"
grep -qF "erased.bin holds no pager settings (word 12 holds 0xFFFF, not 0x5AA5)" "$D/err" || e2e_fail "$(cat "$D/err")"
[ ! -e "$D/untouched.bin" ] || e2e_fail "the refused restore touched the port"
echo "restore OK"
