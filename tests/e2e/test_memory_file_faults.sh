#!/bin/bash
# The memory file of --simulate=FILE changed under a running program: cut to
# nothing, removed, or replaced by another file (mv). The next operation is
# an I/O error of the operation (its error message on the form), the run
# goes on, and at its end one line names what happened and the status is 1
# (also when the change came after the last word, with the form idle);
# no SIGBUS, the terminal restored, a replacing file left alone. At the
# start: a dangling symbolic link is named as such, and a full file system is
# refused before the screen starts, for a new file and for a sparse one.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
bin=$E2E_BIN
d=$E2E_DIR
has_joined() { e2e_capture -J | grep -qF -- "$1"; }
joined_text() { e2e_poll "'$1' on the screen" has_joined "$1"; }
: >"$d/empty"
start() {
    out=$(timeout 20 script -qec "$(printf '%q ' "$bin" "$@")" "$d/typescript" <"$d/empty")
    rc=$?
    out=$(printf '%s' "$out" | tr -d '\r')
}

# during NAME KEY OUTCOME ACTION WHY: the form up on a fresh memory file, then
# ACTION (a shell command on $mem), then KEY (F1 or F4) must show OUTCOME;
# the run ends 1 with one line saying WHY.
during() {
    local name=$1 key=$2 outcome=$3 action=$4 why=$5
    mem=$d/$name.mem
    e2e_start --simulate="$mem"
    e2e_wait_text "F6-Value Dec"
    eval "$action"
    e2e_keys "$key"
    e2e_wait_text "$outcome"
    e2e_keys Enter
    e2e_wait_gone "$outcome"
    e2e_keys Escape
    e2e_expect_status 1
    e2e_expect_terminal_restored
    joined_text "pagerprog: memory file '$mem' $why"
}

during cut-F1 F1 "Write Error!" ': >"$mem"' "changed to 0 bytes during the run"
during cut-F4 F4 "Read Error!" ': >"$mem"' "changed to 0 bytes during the run"
during removed F1 "Write Error!" 'rm "$mem"' "was removed during the run"
[ ! -e "$d/removed.mem" ] || e2e_fail "removed: the program made the file again"
printf 'X%.0s' $(seq 512) >"$d/other"
during replaced F1 "Write Error!" 'cp "$d/other" "$d/other.copy" && mv "$d/other.copy" "$mem"' \
    "was replaced by another file during the run"
cmp -s "$d/replaced.mem" "$d/other" || e2e_fail "replaced: the file put in its place was written"

# idle NAME ACTION WHY: F1 writes the memory file, then ACTION while the form
# waits for keys; Esc ends the run 1 with one line saying WHY.
idle() {
    local name=$1 action=$2 why=$3
    mem=$d/$name.mem
    e2e_start --simulate="$mem"
    e2e_wait_text "F6-Value Dec"
    e2e_keys F1
    e2e_wait_text "Write OK!"
    e2e_keys Enter
    e2e_wait_gone "Write OK!"
    eval "$action"
    e2e_keys Escape
    e2e_expect_status 1
    e2e_expect_terminal_restored
    joined_text "pagerprog: memory file '$mem' $why"
}
idle idle-cut ': >"$mem"' "changed to 0 bytes during the run"
idle idle-removed 'rm "$mem"' "was removed during the run"
idle idle-replaced 'cp "$d/other" "$d/other.copy" && mv "$d/other.copy" "$mem"' \
    "was replaced by another file during the run"

ln -s "$d/nowhere.mem" "$d/dangling.mem"
start --simulate="$d/dangling.mem"
[ "$rc" = 2 ] || e2e_fail "dangling link: exit status $rc ($out)"
grep -qF "'$d/dangling.mem' is a symbolic link to a file that does not exist" <<<"$out" ||
    e2e_fail "dangling link: $out"
[ ! -e "$d/nowhere.mem" ] || e2e_fail "dangling link: its target was created"

e2e_full_fs
rm "$E2E_FULL_FS/filler"
truncate -s 512 "$E2E_FULL_FS/sparse.mem"
dd if=/dev/zero of="$E2E_FULL_FS/filler" bs=4k 2>/dev/null
[ "$(stat -c %b "$E2E_FULL_FS/sparse.mem")" = 0 ] || e2e_fail "the sparse file has blocks"
start --simulate="$E2E_FULL_FS/new.mem"
[ "$rc" = 2 ] || e2e_fail "full disk, new file: exit status $rc ($out)"
grep -qF "No space left on device" <<<"$out" || e2e_fail "full disk, new file: $out"
[ ! -e "$E2E_FULL_FS/new.mem" ] || e2e_fail "full disk: a new memory file was left behind"
start --simulate="$E2E_FULL_FS/sparse.mem"
[ "$rc" = 2 ] || e2e_fail "full disk, sparse file: exit status $rc ($out)"
grep -qF "cannot allocate memory file '$E2E_FULL_FS/sparse.mem'" <<<"$out" ||
    e2e_fail "full disk, sparse file: $out"
[ "$(stat -c '%s %b' "$E2E_FULL_FS/sparse.mem")" = "512 0" ] || e2e_fail "the sparse file was changed"
echo "ok"
