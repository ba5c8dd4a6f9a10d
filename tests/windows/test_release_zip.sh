#!/bin/bash
# The Windows release zip as scripts/windows-release makes it (cpack in the
# Windows build tree): one folder holding pagerprog.exe, README.txt and
# LICENSE; the .exe is x86-64 and imports only what every Windows has; once
# unpacked, under wine, it answers --version and a read of the simulated
# pager with the Linux program's status, lines and memory file.
#   test_release_zip.sh WINDOWS_BUILD_DIR LINUX_PROGRAM
set -u
BUILD=${1:?usage: test_release_zip.sh WINDOWS_BUILD_DIR LINUX_PROGRAM}
LIN=${2:?usage: test_release_zip.sh WINDOWS_BUILD_DIR LINUX_PROGRAM}
[ -x "$LIN" ] || { echo "SKIP: no Linux program at $LIN"; exit 77; }
D=$(mktemp -d "${TMPDIR:-/tmp}/pagerprog-zip.XXXXXX")
trap 'rm -rf "$D"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

(cd "$BUILD" && cpack -G ZIP -B "$D/out" >"$D/cpack.log" 2>&1) || fail "cpack: $(cat "$D/cpack.log")"
zips=("$D"/out/pagerprog-*-windows-x86_64.zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || fail "no one zip: $(ls "$D/out")"
mkdir "$D/unpacked"
(cd "$D/unpacked" && cmake -E tar xf "${zips[0]}") || fail "the zip does not unpack"
top=$(basename "${zips[0]}" .zip)
listing=$(cd "$D/unpacked" && find . -type f | sort)
expected=$(printf './%s/LICENSE\n./%s/README.txt\n./%s/pagerprog.exe' "$top" "$top" "$top")
[ "$listing" = "$expected" ] || fail "the zip holds: $listing"
exe=$D/unpacked/$top/pagerprog.exe

x86_64-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-x86-64' || fail "not an x86-64 .exe"
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
[ "$dlls" = "KERNEL32.DLL MSVCRT.DLL OLE32.DLL SHELL32.DLL " ] || fail "imports $dlls"

win() { env WINEDEBUG=-all /usr/lib/wine/wine64 "$exe" "$@"; }
[ "$(win --version)" = "$("$LIN" --version)" ] ||
    fail "--version: '$(win --version)', Linux '$("$LIN" --version)'"
for side in linux windows; do
    mkdir -p "$D/$side"
    (cd "$D/$side" && if [ $side = linux ]; then "$LIN" read --simulate=pager.bin --no-backup; else
        win read --simulate=pager.bin --no-backup; fi </dev/null >out 2>err
    echo $? >rc)
done
for f in rc out err pager.bin; do
    cmp -s "$D/linux/$f" "$D/windows/$f" ||
        fail "read --simulate: $f differs: Linux '$(cat "$D/linux/$f")', Windows '$(cat "$D/windows/$f")'"
done
echo "release zip: $(basename "${zips[0]}") $(stat -c %s "${zips[0]}") bytes, pagerprog.exe $(stat -c %s "$exe") bytes"
