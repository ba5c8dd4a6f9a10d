#!/bin/bash
# Hostile and unlucky --trace paths, all made in the test's scratch folder.
# Refused before the screen starts, with one line naming the path, exit 2,
# the thing at the path left exactly as it was, nothing new next to it, and a
# memory file this failed start created removed again: a device node (made
# with mknod here: a null device, a tty device), a FIFO with no reader (no
# hang), a folder, links to a device, the memory file itself (its name, a
# symbolic and a hard link to it), a folder that does not exist. Accepted, and
# the trace put in place at the end: a symbolic link (replaced, its target
# untouched), a dangling link, a file with a second hard link (replaced, not
# truncated: the other name keeps the old content).
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
bin=$E2E_BIN
d=$E2E_DIR
command -v script >/dev/null || e2e_fail "script is missing (apt-get install -y util-linux)"
: >"$d/empty"

# start ARGS...: a start under a terminal that ends at once (its input is
# empty); sets $out and $rc.
start() {
    out=$(timeout 20 script -qec "$(printf '%q ' "$bin" "$@")" "$d/typescript" <"$d/empty")
    rc=$?
    out=$(printf '%s' "$out" | tr -d '\r')
}
# id_of PATH: what the path is, without following a link, and what it holds.
id_of() {
    stat -c '%F %a %s %t:%T %i %Y' "$1"
    if [ -L "$1" ]; then readlink "$1"; elif [ -f "$1" ]; then md5sum <"$1"; fi
}
leftovers() { find "$d" -maxdepth 2 -name ".$(basename "$1").*"; }

mem=$d/pager.mem
head -c 512 /dev/urandom >"$mem"
cp "$mem" "$d/pager.copy"
mkdir "$d/folder"
mkfifo "$d/fifo"
ln -s "$mem" "$d/link-to-mem"
ln "$mem" "$d/hard-to-mem"

# refused NAME WHY PATH [MEMORY]: --trace=PATH refused for WHY; MEMORY (a new
# file unless given) as the memory file.
refused() {
    local name=$1 why=$2 path=$3 memfile=${4:-$d/new.mem} before
    before=$(id_of "$path" 2>/dev/null)
    start --simulate="$memfile" --trace="$path"
    [ "$rc" = 2 ] || e2e_fail "$name: exit status $rc, expected 2 ($out)"
    [ "$(printf '%s\n' "$out" | grep -c .)" = 1 ] || e2e_fail "$name: not one line: $out"
    grep -qF "'$path'" <<<"$out" || e2e_fail "$name: the line does not name the path: $out"
    grep -qF "$why" <<<"$out" || e2e_fail "$name: the line does not say '$why': $out"
    [ "$(id_of "$path" 2>/dev/null)" = "$before" ] || e2e_fail "$name: the path was changed"
    [ -z "$(leftovers "$path")" ] || e2e_fail "$name: left $(leftovers "$path")"
    [ ! -e "$d/new.mem" ] || e2e_fail "$name: the failed start left its memory file behind"
    cmp -s "$mem" "$d/pager.copy" || e2e_fail "$name: the memory file was changed"
}

if [ "$(id -u)" = 0 ]; then
    mknod "$d/null" c 1 3
    mknod "$d/tty" c 5 0
    ln -s "$d/null" "$d/link-to-null"
    refused device-node "not a regular file" "$d/null"
    refused tty-node "not a regular file" "$d/tty"
    refused link-to-device "not a regular file" "$d/link-to-null"
else
    echo "device-node cases skipped: mknod needs root"
fi
refused fifo "not a regular file" "$d/fifo"
refused folder "not a regular file" "$d/folder"
refused memory-file "is the memory file" "$mem" "$mem"
refused link-to-memory-file "is the memory file" "$d/link-to-mem" "$mem"
refused hard-link-to-memory-file "is the memory file" "$d/hard-to-mem" "$mem"
refused missing-folder "cannot create a file in" "$d/no-such-folder/bus.vcd"

# accepted NAME PATH: a run that ends with Esc; PATH then holds the trace,
# private, and nothing is left next to it.
accepted() {
    e2e_start --simulate="$d/run.mem" --trace="$2"
    e2e_wait_text "F6-Value Dec"
    e2e_keys Escape
    e2e_expect_status 0
    [ -f "$2" ] && [ ! -L "$2" ] || e2e_fail "$1: no plain file at the path"
    grep -q '^\$enddefinitions' "$2" || e2e_fail "$1: the path holds no trace"
    [ "$(stat -c %a "$2")" = 600 ] || e2e_fail "$1: trace mode $(stat -c %a "$2")"
    [ -z "$(leftovers "$2")" ] || e2e_fail "$1: left $(leftovers "$2")"
}

printf 'someone else\n' >"$d/target"
chmod 0644 "$d/target"
ln -s "$d/target" "$d/link.vcd"
accepted symbolic-link "$d/link.vcd"
[ "$(cat "$d/target")" = "someone else" ] && [ "$(stat -c %a "$d/target")" = 644 ] ||
    e2e_fail "symbolic-link: the link's target was changed"

ln -s "$d/nowhere" "$d/dangling.vcd"
accepted dangling-link "$d/dangling.vcd"
[ ! -e "$d/nowhere" ] || e2e_fail "dangling-link: the link was followed"

printf 'old trace\n' >"$d/old.vcd"
chmod 0644 "$d/old.vcd"
ln "$d/old.vcd" "$d/other-name"
accepted hard-linked "$d/old.vcd"
[ "$(cat "$d/other-name")" = "old trace" ] && [ "$(stat -c %a "$d/other-name")" = 644 ] ||
    e2e_fail "hard-linked: the old file was truncated or re-moded in place"
echo "ok"
