#!/usr/bin/env bash
# The manual page formats without a single warning from groff or man.
set -euo pipefail
page=$1
out=$(groff -man -ww -z "$page" 2>&1)
[ -z "$out" ] || { echo "groff -man -ww -z warns:"; echo "$out"; exit 1; }
out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
[ -z "$out" ] || { echo "man --warnings warns:"; echo "$out"; exit 1; }
# The page formats to text that holds every section.
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>&1)
for s in NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS "KEYS OF THE FORM" FILES ENVIRONMENT \
    "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "$s" <<<"$text" || { echo "the formatted page has no section $s"; exit 1; }
done
echo "clean"
