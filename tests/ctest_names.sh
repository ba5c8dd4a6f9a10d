#!/usr/bin/env bash
# Every test of the suite has a readable name: letters, digits and _ . / -
# only. A parametrised gtest case without a name generator shows up here as
# "GetParam() = 96-byte object <...>", raw bytes that change between builds.
# $1 = ctest, $2 = the build tree.
set -euo pipefail
ctest=$1
tree=$2
names=$(cd "$tree" && "$ctest" -N | sed -n 's/^ *Test *#[0-9]*: //p')
if [ -z "$names" ]; then
    echo "ctest -N in $tree listed no test" >&2
    exit 1
fi
bad=$(printf '%s\n' "$names" | LC_ALL=C grep -v -E '^[A-Za-z0-9_./-]+$' || true)
if [ -n "$bad" ]; then
    echo "test names that are not readable (give the case a name generator):" >&2
    printf '%s\n' "$bad" | LC_ALL=C cut -c1-120 | cat -v >&2
    exit 1
fi
echo "every test name is readable"
