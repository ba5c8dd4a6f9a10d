#!/bin/bash
# A trace that cannot be written to its end: the write to the pager goes on
# to its end all the same, the failure is one line after the terminal is
# restored, the run ends with status 1, the trace's new file is removed and
# an old file at the path is left as it was. Three ways to fail: the file-size
# limit (ulimit -f 20, SIGXFSZ), a full file system (a small tmpfs of the
# test's own, in a mount namespace of its own), and the same with standard
# error a FIFO whose reader has gone (SIGPIPE).
set -u
# A private mount namespace, so the small file system is seen by this test
# alone and goes with it.
if [ -z "${PAGERPROG_TEST_NS:-}" ]; then
    if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
        exec env PAGERPROG_TEST_NS=1 unshare -m bash "$0" "$@"
    fi
    PAGERPROG_TEST_NS=none
fi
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

# one_case NAME TRACE_PATH WRAPPER_LINES: F1 then Esc under a wrapper that
# sets the limits; the run must end 1 with the pager fully written.
one_case() {
    local name=$1 vcd=$2 setup=$3 mem=$E2E_DIR/$1.mem
    printf 'old trace\n' >"$vcd"
    chmod 0644 "$vcd"
    cat >"$E2E_DIR/wrap.sh" <<WRAP
#!/bin/bash
$setup
exec "$real_bin" "\$@"
WRAP
    chmod +x "$E2E_DIR/wrap.sh"
    E2E_BIN=$E2E_DIR/wrap.sh
    e2e_start --simulate="$mem" --trace="$vcd"
    e2e_wait_text "F6-Value Dec"
    e2e_keys F1
    e2e_wait_text "    Write OK! Press any key to continus"
    e2e_keys Enter
    e2e_wait_gone "Write OK!"
    e2e_keys Escape
    e2e_expect_status 1
    e2e_expect_terminal_restored
    E2E_BIN=$real_bin
    [ "$(cat "$vcd")" = "old trace" ] || e2e_fail "$name: the old trace was changed"
    [ "$(stat -c %a "$vcd")" = 644 ] || e2e_fail "$name: the old trace's mode was changed"
    leftover=$(find "$(dirname "$vcd")" -name ".$(basename "$vcd").*")
    [ -z "$leftover" ] || e2e_fail "$name: the new trace file was left behind: $leftover"
    k=$(check prefix "$mem" "$ref" 256) || e2e_fail "$name: the pager was not fully written"
}

one_case file-size-limit "$E2E_DIR/bus.vcd" 'ulimit -f 20'
joined_text "pagerprog: trace file '$E2E_DIR/bus.vcd' not written, the trace is incomplete: File too large"

# Standard error a FIFO whose reader went away before the end: the line is
# lost, the status is not.
mkfifo "$E2E_DIR/stderr.fifo"
one_case broken-stderr "$E2E_DIR/bus.vcd" "ulimit -f 20
( exec <'$E2E_DIR/stderr.fifo' ) &
exec 2>'$E2E_DIR/stderr.fifo'
wait"

if [ "$PAGERPROG_TEST_NS" = 1 ]; then
    mkdir "$E2E_DIR/small"
    mount -t tmpfs -o size=32k tmpfs "$E2E_DIR/small" || e2e_fail "cannot mount a tmpfs"
    one_case full-disk "$E2E_DIR/small/bus.vcd" ''
    joined_text "pagerprog: trace file '$E2E_DIR/small/bus.vcd' not written, the trace is incomplete: No space left on device"
    umount "$E2E_DIR/small"
else
    echo "full-disk case skipped: needs root and unshare -m"
fi
echo "ok"
