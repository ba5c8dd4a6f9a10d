#!/bin/bash
# A trace that cannot be written to its end: the write to the pager goes on
# to its end all the same, the failure is one line after the terminal is
# restored, the run ends with status 1, the trace's new file is removed and
# an old file at the path is left as it was. Three ways to fail: the file-size
# limit (ulimit -f 20: SIGXFSZ, then EFBIG), the same with standard error a
# FIFO whose reader has gone (SIGPIPE), and a full file system of the test's
# own (ENOSPC).
set -u
. "$(dirname "$0")/lib.sh"
here=$(cd "$(dirname "$0")" && pwd)
e2e_init "$1"
real_bin=$E2E_BIN
check() { python3 "$here/memory_check.py" "$@"; }
# joined_text TEXT: the pane shows TEXT, wrapped lines joined.
has_joined() { e2e_capture -J | grep -qF -- "$1"; }
joined_text() { e2e_poll "'$1' on the screen" has_joined "$1"; }

# A complete F1 on a blank memory, for the words every case must reach.
ref=$E2E_DIR/reference.mem
e2e_start --simulate="$ref"
e2e_wait_text "F6-Value Dec"
e2e_keys F1
e2e_wait_text "    Write OK! Press any key to continus"
e2e_keys Enter Escape
e2e_expect_status 0

# one_case NAME TRACE_PATH SETUP: F1 then Esc, run by a wrapper that does
# SETUP first; the run must end 1 with the pager fully written, and nothing
# of the trace left next to its path.
one_case() {
    local name=$1 vcd=$2 setup=$3 mem=$E2E_DIR/$1.mem leftover
    cat >"$E2E_DIR/wrap.sh" <<WRAP
#!/bin/bash
$setup
exec "$real_bin" "\$@"
WRAP
    chmod +x "$E2E_DIR/wrap.sh"
    E2E_BIN=$E2E_DIR/wrap.sh
    e2e_start --simulate="$mem" --trace="$vcd"
    E2E_BIN=$real_bin
    e2e_wait_text "F6-Value Dec"
    e2e_keys F1
    e2e_wait_text "    Write OK! Press any key to continus"
    e2e_keys Enter
    e2e_wait_gone "Write OK!"
    e2e_keys Escape
    e2e_expect_status 1
    e2e_expect_terminal_restored
    leftover=$(find "$(dirname "$vcd")" -name ".$(basename "$vcd").*")
    [ -z "$leftover" ] || e2e_fail "$name: the new trace file was left behind: $leftover"
    check prefix "$mem" "$ref" 256 >/dev/null || e2e_fail "$name: the pager was not fully written"
}

# old_trace PATH / old_trace_kept NAME PATH: a trace of an earlier run, left
# as it was.
old_trace() {
    printf 'old trace\n' >"$1"
    chmod 0644 "$1"
}
old_trace_kept() {
    [ "$(cat "$2")" = "old trace" ] || e2e_fail "$1: the old trace was changed"
    [ "$(stat -c %a "$2")" = 644 ] || e2e_fail "$1: the old trace's mode was changed"
}

vcd=$E2E_DIR/bus.vcd
old_trace "$vcd"
one_case file-size-limit "$vcd" 'ulimit -f 20'
joined_text "pagerprog: trace file '$vcd' not written, the trace is incomplete: File too large"
old_trace_kept file-size-limit "$vcd"

# Standard error a FIFO whose reader went away before the end: the line is
# lost, the status is not.
mkfifo "$E2E_DIR/stderr.fifo"
one_case broken-stderr "$vcd" "ulimit -f 20
( exec <'$E2E_DIR/stderr.fifo' ) &
exec 2>'$E2E_DIR/stderr.fifo'
wait"
old_trace_kept broken-stderr "$vcd"

e2e_full_fs
one_case full-disk "$E2E_FULL_FS/bus.vcd" ''
joined_text "pagerprog: trace file '$E2E_FULL_FS/bus.vcd' not written, the trace is incomplete: No space left on device"
echo "ok"
