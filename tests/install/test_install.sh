#!/usr/bin/env bash
# cmake --install puts the program, its manual page, its completion and its
# documents where a Debian system looks for them, under --prefix and under
# DESTDIR alike, and what it installs works from there.
set -euo pipefail
build=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

expected=(
    "755 bin/pagerprog"
    "644 share/bash-completion/completions/pagerprog"
    "644 share/doc/pagerprog/LICENSE"
    "644 share/doc/pagerprog/README.md"
    "644 share/man/man1/pagerprog.1"
)
[ -f "$source/contrib/udev/60-pagerprog.rules" ] &&
    expected+=("644 lib/udev/rules.d/60-pagerprog.rules")

check_tree() { # root of the installed tree
    local root=$1 got want
    got=$(cd "$root" && find . -type f -printf '%m %P\n' | sort)
    want=$(printf '%s\n' "${expected[@]}" | sort)
    [ "$got" = "$want" ] || fail "installed under $root:"$'\n'"$got"$'\n'"expected:"$'\n'"$want"
    cmp -s "$root/share/man/man1/pagerprog.1" "$source/doc/pagerprog.1" || fail "the page differs"
    cmp -s "$root/share/bash-completion/completions/pagerprog" \
        "$source/contrib/bash-completion/pagerprog" || fail "the completion differs"
    cmp -s "$root/share/doc/pagerprog/LICENSE" "$source/LICENSE" || fail "LICENSE differs"
    if [ -f "$source/contrib/udev/60-pagerprog.rules" ]; then
        cmp -s "$root/lib/udev/rules.d/60-pagerprog.rules" "$source/contrib/udev/60-pagerprog.rules" ||
            fail "the udev rule differs"
    fi
    # The installed program runs, and man and bash find its page and completion.
    "$root/bin/pagerprog" --version | grep -qx 'pagerprog [0-9.]*' || fail "--version"
    LC_ALL=C.UTF-8 MANWIDTH=80 MANPATH="$root/share/man" man pagerprog 2>&1 |
        grep -q '^SYNOPSIS$' || fail "man pagerprog does not find the installed page"
    XDG_DATA_DIRS="$root/share" BASH_COMPLETION_USER_DIR="$work/none" bash --norc -c '
        source /usr/share/bash-completion/bash_completion
        __load_completion pagerprog && complete -p pagerprog' | grep -q -- '-F _pagerprog' ||
        fail "bash-completion does not load the installed completion"
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix"

DESTDIR="$work/dest" cmake --install "$build" --prefix /usr/local >/dev/null
check_tree "$work/dest/usr/local"
# DESTDIR holds the whole install and nothing but it.
others=$(cd "$work/dest" && find . -mindepth 1 -maxdepth 2 | sort | tr '\n' ' ')
[ "$others" = "./usr ./usr/local " ] || fail "DESTDIR holds: $others"
echo "installed and working under --prefix and DESTDIR"
