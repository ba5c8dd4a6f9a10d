# Helpers for end-to-end tests of the built binary in a real terminal: a
# private tmux server with one 80 x 25 pane, the program started in it under
# TERM=tmux-256color, and polling for what the pane shows.
#
# Source it from a test script:
#   . "$(dirname "$0")/lib.sh"
#   e2e_init "$1"                 # path of the pagerprog binary
#   e2e_start --simulate          # start the program in the pane
#   e2e_wait_text "Ver2.08"       # poll the pane until the text shows
#   e2e_keys Tab                  # tmux send-keys
#   e2e_wait_cursor 29 10         # 1-based column and row
#   e2e_keys Escape
#   e2e_expect_status 0           # wait for the end, check the exit status
#
# Checks poll with a timeout (E2E_TIMEOUT seconds, default 20); a failed
# check prints the pane and ends the script with status 1. A test that
# cannot run here (no root for a mount, say) ends with status 77: skipped.

E2E_TIMEOUT=${E2E_TIMEOUT:-20}
E2E_POLL=0.05

e2e_fail() {
    echo "FAIL: $*" >&2
    if [ -n "${E2E_SOCK:-}" ] && e2e_tmux has-session -t e2e 2>/dev/null; then
        echo "--- pane ---" >&2
        e2e_tmux capture-pane -p -t e2e >&2 || true
        echo "--- cursor $(e2e_cursor 2>/dev/null) ---" >&2
    fi
    exit 1
}

e2e_tmux() { tmux -S "$E2E_SOCK" "$@"; }

e2e_cleanup() {
    if [ -n "${E2E_SOCK:-}" ]; then tmux -S "$E2E_SOCK" kill-server 2>/dev/null || true; fi
    local m
    for m in "${E2E_MOUNTS[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true; done
    if [ -n "${E2E_DIR:-}" ]; then rm -rf "$E2E_DIR"; fi
}
E2E_MOUNTS=()
# The folder of this library and the tests' helper programs.
E2E_LIB_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# e2e_skip REASON: this machine cannot run the test; ctest counts it skipped.
e2e_skip() {
    echo "SKIP: $*"
    exit 77
}

# e2e_init BINARY: checks the tools, makes the scratch folder, arms cleanup.
e2e_init() {
    E2E_BIN=${1:?usage: test script PATH_TO_PAGERPROG}
    [ -x "$E2E_BIN" ] || e2e_fail "no binary at $E2E_BIN"
    command -v tmux >/dev/null || e2e_fail "tmux is missing (apt-get install -y tmux)"
    infocmp tmux-256color >/dev/null 2>&1 ||
        e2e_fail "terminfo entry tmux-256color is missing (apt-get install -y ncurses-base)"
    E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/pagerprog-e2e.XXXXXX")
    E2E_SOCK="$E2E_DIR/tmux.0.sock"
    # Where the program keeps its backups under the test's XDG_STATE_HOME.
    E2E_BACKUPS=$E2E_DIR/state/pagerprog/backups
    trap e2e_cleanup EXIT
}

# e2e_backups: how many backups the program has kept.
e2e_backups() { ls "$E2E_BACKUPS" 2>/dev/null | wc -l; }

# e2e_split EMU_ARGS... -- ARGS...: splits the words into emu_args and
# prog_args (all in emu_args when there is no --).
e2e_split() {
    emu_args=()
    prog_args=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        emu_args+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    prog_args=("$@")
}

# e2e_exec [-b] [EMU_ARGS... --] ARGS...: the binary as a script runs it, in
# the test's own HOME, XDG_CONFIG_HOME and XDG_STATE_HOME ($E2E_DIR/home,
# config, state) with no password setting of the user's, and the NAME=VALUE
# words of E2E_ENV added; the caller gives every redirection around it. With
# EMU_ARGS it runs under the USB emulator $E2E_EMU. -b: in the background,
# its pid in $!.
E2E_ENV=()
e2e_exec() {
    local background=false
    if [ "${1:-}" = -b ]; then
        background=true
        shift
    fi
    local cmd=("$E2E_BIN") emu_args prog_args word
    for word in "$@"; do
        [ "$word" = -- ] || continue
        e2e_split "$@"
        set -- "${prog_args[@]}"
        cmd=("${E2E_EMU:?no USB emulator for these arguments}" "${emu_args[@]}" -- "$E2E_BIN")
        break
    done
    local run=(env -u PAGERPROG_PASSWORD HOME="$E2E_DIR/home" XDG_CONFIG_HOME="$E2E_DIR/config"
        XDG_STATE_HOME="$E2E_DIR/state" "${E2E_ENV[@]}" "${cmd[@]}" "$@")
    if $background; then
        "${run[@]}" &
    else
        "${run[@]}"
    fi
}

# e2e_run [EMU_ARGS... --] ARGS...: e2e_exec with no terminal and nothing on
# standard input; its stdout, stderr and status go to $E2E_DIR/out,
# $E2E_DIR/err and $rc.
e2e_run() {
    e2e_exec "$@" </dev/null >"$E2E_DIR/out" 2>"$E2E_DIR/err"
    rc=$?
}

# e2e_expect_rc STATUS WHAT: the last e2e_run ended with STATUS.
e2e_expect_rc() {
    [ "$rc" = "$1" ] || e2e_fail "status $rc, expected $1 ($2); stderr: $(cat "$E2E_DIR/err")"
}

# e2e_word FILE N: word N of an image file, as 0xNNNN.
e2e_word() { python3 -c 'import struct,sys; print("0x%04X" % struct.unpack_from("<H", open(sys.argv[1],"rb").read(), 2*int(sys.argv[2]))[0])' "$1" "$2"; }

# e2e_blank FILE: a blank pager's memory (512 bytes of 0xFF) in FILE.
e2e_blank() { python3 -c 'import sys; open(sys.argv[1],"wb").write(b"\xff"*512)' "$1"; }

# e2e_programmed FILE PROFILE WHAT [ARGS...]: a pager programmed from blank in
# the memory file FILE with the settings in the profile file PROFILE (and
# ARGS: --set, say), as a bench leaves it; a failure names WHAT.
e2e_programmed() {
    local file=$1 profile=$2 what=$3
    shift 3
    e2e_blank "$file"
    e2e_run program "$profile" --force --quiet --no-backup "$@" --simulate="$file"
    e2e_expect_rc 0 "$what"
}

# e2e_answer K N: waits for pager K of N's question in a batch (after a
# failed pager it also offers to redo it), then Enter.
e2e_answer() {
    e2e_wait_text "Connect pager $1 of $2 and press Enter ("
    e2e_keys Enter
}

# e2e_set_word FILE N VALUE: word N of an image file set to VALUE (0x... or decimal).
e2e_set_word() {
    python3 -c 'import struct,sys; p=sys.argv[1]; b=bytearray(open(p,"rb").read()); struct.pack_into("<H", b, 2*int(sys.argv[2]), int(sys.argv[3],0)); open(p,"wb").write(b)' "$1" "$2" "$3"
}

# e2e_start [-s COLSxROWS] [-e NAME=VALUE]... [ARGS...]: a fresh pane (80 x 25
# unless -s) running the program with ARGS, with NAME=VALUE added to its
# environment (-e TERM=linux for another terminal type). Around the run the pane's shell records the terminal
# modes (stty -g before and after, stty -a after) and the exit status; the
# program's pid is in $E2E_DIR/pid once it runs. No password setting of the
# user's reaches the program. The pane stays open after
# the end, showing what the program left on the screen.
e2e_start() {
    local cols=80 rows=25 env=()
    while :; do
        case "${1:-}" in
        -s) cols=${2%x*} rows=${2#*x} ;;
        -e) env+=("$2") ;;
        *) break ;;
        esac
        shift 2
    done
    # A server of its own each time: a new one on the old socket can meet the
    # old one still shutting down.
    e2e_tmux kill-server 2>/dev/null || true
    E2E_RUNS=$((${E2E_RUNS:-0} + 1))
    E2E_SOCK="$E2E_DIR/tmux.$E2E_RUNS.sock"
    rm -f "$E2E_DIR"/status "$E2E_DIR"/pid "$E2E_DIR"/stty.*
    cat >"$E2E_DIR/run.sh" <<'RUN'
d=$1; shift
stty -g >"$d/stty.before"
bash -c 'echo $$ >"$0/pid.tmp" && mv "$0/pid.tmp" "$0/pid" && exec "$@"' "$d" "$@"
rc=$?
stty -g >"$d/stty.after"
stty -a >"$d/stty.a"
echo $rc >"$d/status.tmp" && mv "$d/status.tmp" "$d/status"
exec sleep infinity # keep the pane, and what the program left in it
RUN
    e2e_tmux -f /dev/null new-session -d -s e2e -x "$cols" -y "$rows" \
        env -u PAGERPROG_PASSWORD XDG_CONFIG_HOME="$E2E_DIR/config" XDG_STATE_HOME="$E2E_DIR/state" \
        TERM=tmux-256color LANG=C.UTF-8 "${env[@]}" bash --noprofile --norc "$E2E_DIR/run.sh" \
        "$E2E_DIR" "$E2E_BIN" "$@" || e2e_fail "tmux would not start"
    e2e_tmux set-option -t e2e status off >/dev/null
}

# e2e_capture [-e]: the pane's text (-e: with colour escape sequences).
e2e_capture() { e2e_tmux capture-pane -p -t e2e "$@"; }

# e2e_row N: row N of the pane (1-based), trailing blanks removed.
e2e_row() { e2e_capture | sed -n "${1}p" | sed 's/ *$//'; }

# e2e_cursor: the cursor as "COL,ROW", both counted from 1.
e2e_cursor() {
    local xy
    xy=$(e2e_tmux display-message -p -t e2e '#{cursor_x},#{cursor_y}') || return 1
    echo "$((${xy%,*} + 1)),$((${xy#*,} + 1))"
}

e2e_keys() { e2e_tmux send-keys -t e2e "$@"; }

# e2e_poll DESCRIPTION COMMAND...: runs COMMAND until it succeeds or the
# timeout passes.
e2e_poll() {
    local what=$1 deadline=$((SECONDS + E2E_TIMEOUT))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || e2e_fail "timed out after ${E2E_TIMEOUT}s waiting for $what"
        sleep "$E2E_POLL"
    done
}

e2e_has_text() { e2e_capture | grep -qF -- "$1"; }
e2e_lacks_text() { ! e2e_has_text "$1"; }
e2e_cursor_is() { [ "$(e2e_cursor)" = "$1,$2" ]; }

# e2e_wait_text TEXT: the pane shows TEXT somewhere.
e2e_wait_text() { e2e_poll "'$1' on the screen" e2e_has_text "$1"; }
# e2e_wait_gone TEXT: the pane no longer shows TEXT.
e2e_wait_gone() { e2e_poll "'$1' to leave the screen" e2e_lacks_text "$1"; }
# e2e_wait_at ROW COL TEXT: row ROW shows TEXT from column COL (1-based).
e2e_wait_at() { e2e_poll "'$3' at row $1 column $2" e2e_text_at_is "$@"; }
e2e_text_at_is() {
    local line
    line=$(e2e_capture -N | sed -n "${1}p") # -N: with the blanks at the end
    [ "${line:$(($2 - 1)):${#3}}" = "$3" ]
}
# e2e_wait_row_blank ROW: row ROW holds nothing but blanks.
e2e_wait_row_blank() { e2e_poll "row $1 to be blank" e2e_row_is_blank "$1"; }
e2e_row_is_blank() { [ -z "$(e2e_row "$1" | tr -d ' ')" ]; }
# e2e_wait_cursor COL ROW (1-based).
e2e_wait_cursor() { e2e_poll "the cursor at $1,$2" e2e_cursor_is "$1" "$2"; }

# e2e_pid: the program's process id (waits until it has started).
e2e_pid() {
    e2e_poll "the program to start" test -s "$E2E_DIR/pid"
    cat "$E2E_DIR/pid"
}

# e2e_wait_exit: waits for the program to end and prints its exit status.
e2e_wait_exit() {
    e2e_poll "the program to end" test -s "$E2E_DIR/status"
    cat "$E2E_DIR/status"
}

# e2e_expect_status N: waits for the end and checks the exit status.
e2e_expect_status() {
    local rc
    rc=$(e2e_wait_exit)
    [ "$rc" = "$1" ] || e2e_fail "exit status $rc, expected $1"
}

# e2e_expect_terminal_restored: after the end, the terminal is in the modes
# it had before the program started, and those are canonical with echo.
e2e_expect_terminal_restored() {
    e2e_wait_exit >/dev/null
    cmp -s "$E2E_DIR/stty.before" "$E2E_DIR/stty.after" ||
        e2e_fail "terminal modes changed: before $(cat "$E2E_DIR/stty.before"), after $(cat "$E2E_DIR/stty.after")"
    grep -qw -- '-icanon' "$E2E_DIR/stty.a" && e2e_fail "terminal left without icanon"
    grep -qw -- '-echo' "$E2E_DIR/stty.a" && e2e_fail "terminal left without echo"
    grep -qw -- 'icanon' "$E2E_DIR/stty.a" || e2e_fail "stty -a shows no icanon"
    grep -qw -- 'echo' "$E2E_DIR/stty.a" || e2e_fail "stty -a shows no echo"
    return 0
}

# e2e_expect_row N TEXT: row N of the pane is exactly TEXT (trailing blanks
# aside).
e2e_expect_row() {
    local got
    got=$(e2e_row "$1")
    [ "$got" = "$2" ] || e2e_fail "row $1 is '$got', expected '$2'"
}

# e2e_full_fs: a small file system of its own in the scratch folder, filled
# to the last byte, so that a write to any file in it fails (ENOSPC) without
# the machine's /dev/full. Its path goes into E2E_FULL_FS; it is unmounted
# at the end. Mounting needs root (as on CI); elsewhere the test is skipped.
e2e_full_fs() {
    E2E_FULL_FS=$E2E_DIR/full
    mkdir -p "$E2E_FULL_FS"
    mount -t tmpfs -o size=64k,nr_inodes=64,mode=0700 pagerprog-e2e "$E2E_FULL_FS" 2>/dev/null ||
        e2e_skip "cannot mount a small tmpfs here (needs root)"
    E2E_MOUNTS+=("$E2E_FULL_FS")
    dd if=/dev/zero of="$E2E_FULL_FS/filler" bs=4k 2>/dev/null
    [ "$(df --output=avail -B1 "$E2E_FULL_FS" | tail -1 | tr -d ' ')" = 0 ] ||
        e2e_fail "the small file system is not full"
}

# e2e_idle_at_end VCD WHAT: every line of the adapter low at the trace's end.
e2e_idle_at_end() {
    local levels
    levels=$(python3 "$E2E_LIB_DIR/vcd_end.py" "$1" CS SK DI UPPER4 UPPER5 UPPER6 UPPER7 | tr '\n' ' ')
    [ "$levels" = "CS=0 SK=0 DI=0 UPPER4=0 UPPER5=0 UPPER6=0 UPPER7=0 " ] ||
        e2e_fail "$2: lines at the end of the trace: $levels"
}
