#!/usr/bin/env bash
# The real binary on emulated parallel ports: ppfuse serves parport0 (a bare
# port at 0x378) and parport1 (the adapter at 0x278) through FUSE, and the
# program runs in tmux at 80 x 25 with both roots pointed at them.
#   bash test_ppdev.sh PAGERPROG PPFUSE
set -uo pipefail
PAGERPROG=$1
PPFUSE=$2

if [ ! -w /dev/fuse ]; then
    echo "SKIP: no /dev/fuse"
    exit 77
fi

T=$(mktemp -d /tmp/ppdev-e2e.XXXXXX)
SOCK="ppdev-e2e-$$"
failures=0

tm() { tmux -L "$SOCK" -f /dev/null "$@"; }

cleanup() {
    tm kill-server 2>/dev/null
    ppfuse_stop
    rm -rf "$T"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Polls until the command succeeds; 10 s at most.
wait_until() {
    local i
    for i in $(seq 200); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

PPFUSE_DIR=$T
. "$(dirname "$0")/ppfuse_lib.sh"
expect_state() { # N KEY VALUE WHAT
    local got
    got=$(ppfuse_state "$1" "$2")
    [ "$got" = "$3" ] || fail "$4: parport$1 $2=$got, expected $3"
}

# Starts the program in a tmux session NAME; its pid goes to $T/NAME.pid,
# its stderr to $T/NAME.err and its exit status to $T/NAME.rc.
run() { # NAME ENV-ROOTS... -- ARGS...
    local name=$1
    shift
    local env=()
    while [ "$1" != "--" ]; do env+=("$1"); shift; done
    shift
    rm -f "$T/$name".{pid,err,rc}
    local cmd="sh -c 'echo \$\$ > $T/$name.pid; exec env -u PAGERPROG_PASSWORD XDG_CONFIG_HOME=$T/config XDG_STATE_HOME=$T/state ${env[*]} TERM=tmux-256color $PAGERPROG $*' 2>$T/$name.err; echo \$? > $T/$name.rc"
    tm new-session -d -s "$name" -x 80 -y 25 "$cmd"
}

roots=("PAGERPROG_DEV_ROOT=$T/dev" "PAGERPROG_PARPORT_ROOT=$T/proc")

screen_has() { tm capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2"; }

wait_exit() { # NAME; prints the exit status
    wait_until test -s "$T/$1.rc" || { echo timeout; return; }
    cat "$T/$1.rc"
}

# An error before the screen: exactly one line on stderr, exit status 1.
expect_error() { # NAME MESSAGE ENV... -- ARGS...
    local name=$1 message=$2
    shift 2
    run "$name" "$@"
    local rc
    rc=$(wait_exit "$name")
    [ "$rc" = 1 ] || fail "$name: exit status $rc, expected 1"
    local err
    err=$(cat "$T/$name.err")
    [ "$err" = "pagerprog: $message" ] || fail "$name: stderr was '$err', expected 'pagerprog: $message'"
}

busy="is busy: another driver or program has the port (the printer driver lp, a print spooler, another pagerprog); stop it, or unload lp with 'sudo rmmod lp'"
# The run NAME ended with status 0 and its stderr is exactly LINES: the
# ports probing passed over, one line each, after the end.
expect_passed_over() { # NAME LINES
    local rc
    rc=$(wait_exit "$1")
    [ "$rc" = 0 ] || fail "$1: exit status $rc, expected 0"
    [ "$(cat "$T/$1.err")" = "$2" ] || fail "$1: stderr was '$(cat "$T/$1.err")', expected '$2'"
}

ports_list="the ports are $T/dev/parport0 (0x378), $T/dev/parport1 (0x278)"

# --- detection at 0x278 behind a port at 0x378; a second claim refused ---
ppfuse_start --ports=0x378,0x278 --adapter=1
run main "${roots[@]}" --
wait_until screen_has main "Address Identify" || fail "no form: adapter at 0x278 not found"
# 0x378 passed the echo test, failed the loopback test and keeps 0x57;
# the adapter's port has every line low after start-up.
expect_state 0 data 0x57 "detection"
expect_state 1 data 0x00 "start-up"
expect_state 0 claimed 1 "detection"
expect_state 1 excl 1 "claim"

expect_error busy "$T/dev/parport1 is busy: another driver or program has the port (the printer driver lp, a print spooler, another pagerprog); stop it, or unload lp with 'sudo rmmod lp'" \
    "${roots[@]}" -- --port=parport1
# Probing on its own passes over both busy ports: the warning screen, and
# after the end one line for each naming it and the fix.
run busy_auto "${roots[@]}" --
expect_passed_over busy_auto "pagerprog: passed over 0x378 when probing: $T/dev/parport0 $busy
pagerprog: passed over 0x278 when probing: $T/dev/parport1 $busy"
expect_state 1 refused 2 "second claims"

# Esc: both ports released with their data lines low.
tm send-keys -t main Escape
rc=$(wait_exit main)
[ "$rc" = 0 ] || fail "Esc: exit status $rc"
# The end names the adapter the form used, and nothing else happened.
[ "$(cat "$T/main.err")" = "pagerprog: adapter: parallel port $T/dev/parport1 at 0x278" ] ||
    fail "Esc: stderr: $(cat "$T/main.err")"
for n in 0 1; do
    expect_state $n data 0x00 "after Esc"
    expect_state $n claimed 0 "after Esc"
    expect_state $n releases 1 "after Esc"
    expect_state $n closed_claimed 0 "after Esc (closed without PPRELEASE)"
    expect_state $n open 0 "after Esc"
done

# --- SIGTERM takes the same way out ---
run term "${roots[@]}" --
wait_until screen_has term "Address Identify" || fail "no form for SIGTERM"
kill -TERM "$(cat "$T/term.pid")"
rc=$(wait_exit term)
[ "$rc" = 143 ] || fail "SIGTERM: exit status $rc, expected 143"
for n in 0 1; do
    expect_state $n data 0x00 "after SIGTERM"
    expect_state $n releases 2 "after SIGTERM"
    expect_state $n closed_claimed 0 "after SIGTERM"
done

# --- a named port is the only one opened and probed ---
for named in 0x278 "$T/dev/parport1"; do
    opens0=$(ppfuse_state 0 opens)
    run named "${roots[@]}" -- --port="$named"
    wait_until screen_has named "Address Identify" || fail "--port=$named: no form"
    expect_state 0 opens "$opens0" "--port=$named touched parport0"
    tm send-keys -t named Escape
    [ "$(wait_exit named)" = 0 ] || fail "--port=$named: exit status"
    expect_state 1 data 0x00 "--port=$named at the end"
done

# --- a port the detection loop does not know: a PCIe card at 0xD010 ---
ppfuse_start --ports=0x378,0xD010 --adapter=1
run pcie "${roots[@]}" --
wait_until test -s "$T/pcie.rc" || fail "no option: the warning screen did not end the run"
[ "$(cat "$T/pcie.rc")" = 0 ] || fail "no option, adapter at 0xD010: exit status"
expect_state 1 opens 0 "no option opened the card at 0xD010"
[ "$(cat "$T/pcie.err")" = "pagerprog: no adapter at the standard bases; not probed: $T/dev/parport1 (0xD010): name the port with --port=$T/dev/parport1" ] ||
    fail "no option, adapter at 0xD010: stderr '$(cat "$T/pcie.err")'"
run pcie2 "${roots[@]}" -- --port=0xD010
wait_until screen_has pcie2 "Address Identify" || fail "--port=0xD010: no form"
tm send-keys -t pcie2 Escape
[ "$(wait_exit pcie2)" = 0 ] || fail "--port=0xD010: exit status"
expect_state 1 releases 1 "--port=0xD010"

# --- the error lines ---
ppfuse_start --ports=0x378,0x278 --adapter=1
expect_error missing_dev "no such port $T/dev/parport7: $ports_list" "${roots[@]}" -- --port=parport7
expect_error missing_base "no parallel port at 0xD010: $ports_list" "${roots[@]}" -- --port=0xD010
mkdir -p "$T/none"
# With no adapter named, USB programmers are looked for too, and named; a
# machine whose USB cannot be reached says so in a line of its own.
run no_support "PAGERPROG_DEV_ROOT=$T/none" "PAGERPROG_PARPORT_ROOT=$T/none/parport" --
[ "$(wait_exit no_support)" = 1 ] || fail "no_support: exit status"
[ "$(grep -Ev '^pagerprog: CH34(1A|7) programmers: cannot (reach|list) ' "$T/no_support.err")" = "pagerprog: no parallel port support in the kernel (no $T/none/parport* and no $T/none/parport): load it with 'sudo modprobe parport_pc ppdev'; and no USB programmer is plugged in (looked for a CH341A programmer (1a86:5512) or a CH347 programmer (1a86:55db, 1a86:55de))" ] ||
    fail "no_support: stderr was '$(cat "$T/no_support.err")'"
ppfuse_start --ports=0x378,0x278 --adapter=1 --deny=1
denied="$T/dev/parport1: permission denied: add yourself to group lp ('sudo usermod -aG lp \$USER', then log in again)"
expect_error denied "$denied" "${roots[@]}" -- --port=parport1
# Probing on its own passes over the denied port, probes parport0 (no
# adapter: the warning screen) and says after the end why parport1 was not.
run denied_auto "${roots[@]}" --
expect_passed_over denied_auto "pagerprog: passed over 0x278 when probing: $denied"
expect_state 0 releases 1 "parport0 after parport1 was denied"
expect_state 0 data 0x00 "parport0 after parport1 was denied"

# --- a printer driver on parport0 does not hide the adapter on parport1 ---
ppfuse_start --ports=0x378,0x278 --adapter=1 --busy=0
run printer "${roots[@]}" --
wait_until screen_has printer "Address Identify" || fail "busy parport0: adapter at 0x278 not found"
tm send-keys -t printer Escape
expect_passed_over printer "pagerprog: adapter: parallel port $T/dev/parport1 at 0x278
pagerprog: passed over 0x378 when probing: $T/dev/parport0 $busy"
expect_state 1 releases 1 "busy parport0: the adapter's port"
expect_state 1 data 0x00 "busy parport0: the adapter's port"
# Named, the busy port is an error before the screen.
expect_error printer_named "$T/dev/parport0 $busy" "${roots[@]}" -- --port=parport0

# --- no port at all: the warning screen, exit status 0 ---
mkdir -p "$T/emptydev" "$T/emptyproc"
run noport "PAGERPROG_DEV_ROOT=$T/emptydev" "PAGERPROG_PARPORT_ROOT=$T/emptyproc" --
rc=$(wait_exit noport)
[ "$rc" = 0 ] || fail "no port: exit status $rc, expected 0"
[ -s "$T/noport.err" ] && fail "no port: stderr: $(cat "$T/noport.err")"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "ppdev end-to-end: all checks passed"
