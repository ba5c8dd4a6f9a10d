# Helpers for the scripts that run the binary on FUSE-served parallel ports:
# the ppfuse server mounted on $PPFUSE_DIR/dev with its parport tree in
# $PPFUSE_DIR/proc, and the state it shows of each port.
#   PPFUSE=path/to/ppfuse PPFUSE_DIR=scratch-dir; . ppfuse_lib.sh
#   ppfuse_start --adapter=1 ...   (ppfuse's options after the mount point)
#   ppfuse_state 0 data            -> 0x57
#   ppfuse_stop [SIGNAL]
PPFUSE_PID=

ppfuse_start() {
    ppfuse_stop
    rm -rf "$PPFUSE_DIR/dev" "$PPFUSE_DIR/proc"
    mkdir -p "$PPFUSE_DIR/dev"
    "$PPFUSE" "$PPFUSE_DIR/dev" --proc="$PPFUSE_DIR/proc" "$@" >"$PPFUSE_DIR/ppfuse.log" 2>&1 &
    PPFUSE_PID=$!
    local i
    for i in $(seq 200); do
        [ -e "$PPFUSE_DIR/dev/state" ] && return 0
        sleep 0.05
    done
    echo "FAIL: ppfuse did not mount: $(cat "$PPFUSE_DIR/ppfuse.log")" >&2
    exit 1
}

ppfuse_stop() { # [SIGNAL]
    if [ -n "$PPFUSE_PID" ]; then
        kill "-${1:-TERM}" "$PPFUSE_PID" 2>/dev/null
        wait "$PPFUSE_PID" 2>/dev/null
        PPFUSE_PID=
    fi
    fusermount3 -u -z -q "$PPFUSE_DIR/dev" 2>/dev/null || true # lazy: an open port file must not keep it
}

# The value of KEY in the state line of port N.
ppfuse_state() { # N KEY
    sed -n "s/^parport$1 .* $2=\([^ ]*\).*/\1/p" "$PPFUSE_DIR/dev/state"
}

# Word N of a 512-byte memory file (little-endian) as 0xHHHH.
memory_word() { # FILE N
    printf '0x%04X' "$(od -An -tu2 -j $((2 * $2)) -N2 --endian=little "$1" | tr -d ' ')"
}
