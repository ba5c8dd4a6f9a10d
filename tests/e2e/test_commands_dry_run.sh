#!/bin/bash
# program --dry-run on the simulated pager, with no terminal: it reads the
# pager (and backs it up, as every whole read is), prints the settings the
# pager would get as show prints them and how many words program would write,
# and sends nothing else to the pager (the bus holds the 256 reads only: no
# EWEN, no write). The figures are those of the real program run after it on
# a copy. A pager program would refuse (no settings, no --force) ends with 3.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
D=$E2E_DIR

decoded() {
    sigrok-cli -i "$1" -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx \
        -A eeprom93xx 2>&1 | grep -E '^eeprom93xx-1: (Read word|Write word|Write enable|Write disable|Erase)' |
        uniq -c | awk '{$1=$1; print}' | tr '\n' '|'
}

cd "$D" || exit 1
printf 'address_a = 1234567\nlanguage = Spanish\ngreeting = HELLO\n' >site.profile
e2e_run program site.profile --force --simulate=pager.bin --no-backup
[ "$rc" = 0 ] || e2e_fail "programming the first pager: $(cat err)"

# Each case: its memory file (copied from FROM, or none: a blank pager), the
# extra arguments and the status.
while IFS='|' read -r name from extra status; do
    [ -n "$name" ] || continue
    rm -f dry.bin real.bin
    [ -n "$from" ] && cp "$from" dry.bin
    [ -n "$from" ] && cp "$from" real.bin
    [ -n "$from" ] || head -c 512 /dev/zero | tr '\0' '\377' >dry.bin
    cp dry.bin before.bin
    rm -rf "$E2E_BACKUPS"
    # shellcheck disable=SC2086
    e2e_run program site.profile --dry-run --simulate=dry.bin --trace=dry.vcd $extra
    [ "$rc" = "$status" ] || e2e_fail "$name: status $rc, expected $status; $(cat err)"
    cmp -s dry.bin before.bin || e2e_fail "$name: the dry run changed the pager's memory"
    [ "$(decoded dry.vcd)" = "256 eeprom93xx-1: Read word|" ] ||
        e2e_fail "$name: the bus held more than the read: $(decoded dry.vcd)"
    e2e_idle_at_end dry.vcd "$name"
    # A blank pager holds nothing to keep; any other is backed up.
    if [ -z "$from" ]; then
        [ "$(e2e_backups)" = 0 ] || e2e_fail "$name: $(e2e_backups) backups of a blank pager"
        grep -qxF "pagerprog: blank pager: nothing to keep" err || e2e_fail "$name: $(cat err)"
    else
        [ "$(e2e_backups)" = 1 ] || e2e_fail "$name: $(e2e_backups) backups after the dry run, not 1"
        cmp -s "$E2E_BACKUPS"/* before.bin || e2e_fail "$name: the backup does not hold the pager"
    fi
    if [ "$status" = 3 ]; then
        [ -s out ] && e2e_fail "$name: a refused pager printed: $(cat out)"
        grep -qF "holds no settings" err || e2e_fail "$name: the refusal: $(cat err)"
        grep -qF "program would refuse it (--force programs it" err ||
            e2e_fail "$name: the refusal: $(cat err)"
        continue
    fi
    mv out dry.out
    # The real program on a copy: what it writes and leaves.
    [ -n "$from" ] || cp before.bin real.bin
    # shellcheck disable=SC2086
    e2e_run program site.profile --simulate=real.bin --no-backup $extra
    [ "$rc" = 0 ] || e2e_fail "$name: the real program: $(cat err)"
    n=$(sed -n 's/^programmed, address A [0-9]*, \([0-9]*\) words\? written, 256 verified$/\1/p' out)
    [ -n "$n" ] || e2e_fail "$name: the real program said $(cat out)"
    e2e_run show real.bin
    words=words
    [ "$n" = 1 ] && words=word
    want="$(cat out)
would write $n $words (--dry-run: nothing was written)"
    [ "$(cat dry.out)" = "$want" ] || e2e_fail "$name: the dry run printed
$(cat dry.out)
expected
$want"
done <<'CASES'
settings changed|pager.bin|--set language=English --set greeting=HI|0
one word changed|pager.bin|--set ota=Enable|0
nothing changed|pager.bin||0
blank, forced||--force|0
blank, refused|||3
CASES
echo "ok: program --dry-run"
