#!/bin/bash
# A start that fails leaves nothing behind: a memory file this run created is
# removed, an old trace at the --trace path keeps its content and mode, and
# no new file is left next to it, whatever fails after them: an unknown TERM,
# a terminal type that cannot place the cursor, a port that cannot be
# opened, a trace path that is refused.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"
bin=$E2E_BIN
d=$E2E_DIR
: >"$d/empty"
mkdir "$d/dev" "$d/proc" "$d/folder"

# failed NAME ENV... -- ARGS...: a start under a terminal, with the
# environment changed by ENV; it must fail with one line and leave nothing.
failed() {
    local name=$1 envs=() out rc
    shift
    while [ "$1" != -- ]; do
        envs+=("$1")
        shift
    done
    shift
    printf 'old trace\n' >"$d/bus.vcd"
    chmod 0644 "$d/bus.vcd"
    env "${envs[@]}" timeout 20 script -qec "$(printf '%q ' "$bin" "$@")" \
        "$d/typescript" <"$d/empty" >"$d/out"
    rc=$?
    out=$(tr -d '\r' <"$d/out")
    case $rc in 1 | 2) ;; *) e2e_fail "$name: exit status $rc ($out)" ;; esac
    [ "$(printf '%s\n' "$out" | grep -c .)" = 1 ] || e2e_fail "$name: not one line: $out"
    [ ! -e "$d/new.mem" ] || e2e_fail "$name: the memory file this run created was left behind"
    [ "$(cat "$d/bus.vcd")" = "old trace" ] && [ "$(stat -c %a "$d/bus.vcd")" = 644 ] ||
        e2e_fail "$name: the old trace was changed"
    [ -z "$(find "$d" -name '.bus.vcd.*')" ] || e2e_fail "$name: a new trace file was left behind"
    echo "$name: $out"
}

failed unknown-term TERM=no-such-terminal -- --simulate="$d/new.mem" --trace="$d/bus.vcd"
failed no-cursor-term TERM=dumb -- --simulate="$d/new.mem" --trace="$d/bus.vcd"
failed missing-port PAGERPROG_DEV_ROOT="$d/dev" PAGERPROG_PARPORT_ROOT="$d/proc" -- \
    --port="$d/dev/parport0" --trace="$d/bus.vcd"
failed refused-trace -- --simulate="$d/new.mem" --trace="$d/folder"
echo "ok"
