#!/usr/bin/env bash
# check_docs.py fails on each kind of difference: an option or a command that
# --help lists and the page or the completion lacks, and the other way round.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$1 page=$2 completion=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check() { python3 "$here/check_docs.py" "$@" >"$work/out" 2>&1; }

# The real three agree; without that the cases below prove nothing.
check "$binary" "$page" "$completion" || { cat "$work/out"; exit 1; }

# A --help that lists one option and one command more.
cat >"$work/more-help" <<EOS
#!/bin/sh
if [ "\$1" = --help ]; then
    "$binary" --help
    printf '%s\n' '  --extra-option=N   an option the others lack' '' 'Commands:' \
        '  frobnicate IMAGE   a command the others lack' '                     (continued)'
else
    exec "$binary" "\$@"
fi
EOS
chmod +x "$work/more-help"
# The page and the completion without --trace.
grep -v -- '\\-\\-trace' "$page" >"$work/page"
sed 's/--trace= //' "$completion" >"$work/completion"
# The page with an option that --help does not list.
sed 's/^\.B \\-\\-version$/.B \\-\\-version\n.TP\n.B \\-\\-gone/' "$page" >"$work/stale-page"

fails() { # expected text, then the checker's arguments
    local want=$1
    shift
    if check "$@"; then
        echo "check_docs.py passed: $*"
        exit 1
    fi
    grep -qF -- "$want" "$work/out" || { echo "no '$want' in:"; cat "$work/out"; exit 1; }
}
fails "--extra-option is listed by --help but not described under OPTIONS" \
    "$work/more-help" "$page" "$completion"
fails "frobnicate is listed by --help but not described under COMMANDS" \
    "$work/more-help" "$page" "$completion"
fails "--extra-option is listed by --help but not offered by" \
    "$work/more-help" "$page" "$completion"
fails "frobnicate is listed by --help but not offered as a command by" \
    "$work/more-help" "$page" "$completion"
fails "--trace is listed by --help but not described under OPTIONS" \
    "$binary" "$work/page" "$completion"
fails "--trace is listed by --help but not offered by" "$binary" "$page" "$work/completion"
fails "--gone is described under OPTIONS in" "$binary" "$work/stale-page" "$completion"
# A completion that lacks a value of a choice field, and one that offers
# program any file rather than its profiles.
sed 's/\\nPortuguess//' "$completion" >"$work/values"
fails "the completion offers --set language=['Cyrillic', 'English', 'Linguist', 'Spanish'], the program takes" \
    "$binary" "$page" "$work/values"
sed 's/program) _pagerprog_files profile ;;/program) _filedir ;;/' "$completion" >"$work/files"
fails "'pagerprog program ' completes to" "$binary" "$page" "$work/files"
# A completion that leans on bash-completion's helpers, as it did before its
# stand-ins, in a bash that has none loaded.
sed 's/^    _pagerprog_init || return$/    _init_completion -s -n : || return/' "$completion" >"$work/needs-library"
fails "without bash-completion's helpers 'pagerprog -' completes to []" \
    "$binary" "$page" "$work/needs-library"
# A --help with a line too wide for a terminal, and one whose opening
# paragraph forgets an adapter.
wide_help() { # sed script over --help, the wrapper's file
    cat >"$2" <<EOS
#!/bin/sh
if [ "\$1" = --help ]; then
    "$binary" --help | sed '$1'
else
    exec "$binary" "\$@"
fi
EOS
    chmod +x "$2"
}
wide_help 's/^  --bus=CLASS  /  --bus=CLASS  and some more words that make the line too wide for any terminal/' \
    "$work/wide-help"
fails "more than 79" "$work/wide-help" "$page" "$completion"
wide_help 's/, a CH341A$//' "$work/forgetful-help"
fails "does not name the CH341A adapter" "$work/forgetful-help" "$page" "$completion"
echo "every difference fails"
