# Helpers for the FTDI tests: the built pagerprog run with --adapter=ftdi under
# ftdi_emu (an FT232R emulated through umockdev, the simulated pager memory
# behind its pins), in the e2e helpers' tmux pane or under script(1).
#
#   . "$(dirname "$0")/lib.sh"
#   ftdi_init "$1" "$2"                # pagerprog, ftdi_emu
#   ftdi_start EMU_ARGS... -- ARGS...   # the form in the pane (ARGS with
#                                       # --adapter=ftdi...)
#   ftdi_refused EMU_ARGS... -- ARGS... # a start that ends before the screen:
#                                       # sets $out (its output) and $rc
. "$(dirname "${BASH_SOURCE[0]}")/../e2e/lib.sh"

ftdi_init() {
    e2e_init "$1"
    E2E_EMU=${2:?usage: test script PAGERPROG FTDI_EMU} # e2e_run with EMU_ARGS
    [ -x "$E2E_EMU" ] || e2e_fail "no emulator at $E2E_EMU"
    for tool in script sigrok-cli python3; do
        command -v $tool >/dev/null || e2e_fail "$tool is missing (see the README's test command)"
    done
    : >"$E2E_DIR/empty"
}

ftdi_start() {
    e2e_split "$@"
    local bin=$E2E_BIN
    E2E_BIN=$E2E_EMU
    e2e_start "${emu_args[@]}" -- "$bin" "${prog_args[@]}"
    E2E_BIN=$bin
}

ftdi_refused() {
    e2e_split "$@"
    out=$(script -qec "$(printf '%q ' "$E2E_EMU" "${emu_args[@]}" -- "$E2E_BIN" "${prog_args[@]}")" \
        "$E2E_DIR/typescript" <"$E2E_DIR/empty")
    rc=$?
    out=$(printf '%s' "$out" | tr -d '\r')
}

# ftdi_stat FILE KEY: a count from the emulator's --stats file.
ftdi_stat() { awk -v k="$2" '$1 == k {print $2}' "$1"; }

# ftdi_decode FILE.vcd: the trace's instructions, as sigrok decodes them.
ftdi_decode() {
    sigrok-cli -i "$1" -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx \
        -A microwire=warnings:status-check-ready:status-check-busy,eeprom93xx 2>&1
}

# On the form just started: address A 1234567, Cyrillic, OTA on, greeting HELLO.
ftdi_enter_settings() {
    e2e_wait_text "F6-Value Dec"
    e2e_keys -l 1234567
    e2e_wait_at 5 29 1234567
    e2e_keys C-o Space
    e2e_wait_at 11 63 Cyrillic
    e2e_keys C-n Space
    e2e_wait_at 15 29 "Enable "
    e2e_keys Enter
    e2e_keys -l HELLO
    e2e_keys Enter
    e2e_wait_at 16 29 "HELLO      "
}

# ftdi_expect_refused STATUS TEXT EMU_ARGS... -- ARGS...: the form's start ends with one
# line holding TEXT, before any screen, with STATUS.
ftdi_expect_refused() {
    local want=$1 text=$2
    shift 2
    ftdi_refused "$@"
    out=$(grep -v '^-- GLOB' <<<"$out")
    [ "$rc" = "$want" ] || e2e_fail "$*: status $rc, expected $want: $out"
    # A bad option is followed by where the help is, as every bad option is.
    [ "$want" = 2 ] && grep -qx "Try 'pagerprog --help' for more information." <<<"$out" &&
        out=$(grep -vx "Try 'pagerprog --help' for more information." <<<"$out")
    [ "$(printf '%s\n' "$out" | grep -c .)" = 1 ] || e2e_fail "$*: not one line: $out"
    grep -q $'\e' <<<"$out" && e2e_fail "$*: the screen started: $out"
    grep -qF -- "$text" <<<"$out" || e2e_fail "$*: '$out' does not say '$text'"
    echo "ok: $*: $out"
}

# ftdi_expect_starts EMU_ARGS... -- ARGS...: the form comes up; Esc ends it with status 0.
ftdi_expect_starts() {
    ftdi_start "$@"
    e2e_wait_text "F6-Value Dec"
    e2e_keys Escape
    e2e_expect_status 0
    echo "ok: $* starts"
}

# On the form with the settings to enter: the settings, then F1, then F4; Esc.
ftdi_f1_f4_session() {
    ftdi_enter_settings
    e2e_keys F1
    e2e_wait_at 20 1 "    Write OK! Press any key to continus"
    e2e_keys Enter
    e2e_wait_row_blank 20
    e2e_keys F4
    e2e_wait_at 20 1 "   Read OK ! Press any Key to Continus"
    e2e_keys Enter Escape
    e2e_expect_status 0
}

# The memory's instructions of a decoded trace.
ftdi_instructions() { grep '^eeprom93xx-1: ' <<<"$1"; }

# usb_stop_sweep ADAPTER: a write stopped by SIGTERM as exchange N reaches
# the emulated chip (its --signal-at, so no run races a signal), N swept from
# the first words written to the check: each stop ends with 143 and the
# memory write-disabled, and its trace is what went out on the wire: every
# write cycle the memory saw, EWDS after the last, CS low at its end, and an
# RD mark at each sample.
usb_stop_sweep() {
    local adapter=$1 dir=$E2E_DIR total
    python3 -c 'import struct,sys; w=[(0x9E37*n)&0xFFFF for n in range(256)]; w[12]=0x5AA5; open(sys.argv[1],"wb").write(struct.pack("<256H",*w))' "$dir/sweep.bin"
    e2e_run --memory="$dir/ref.mem" --stats="$dir/ref.stats" -- write "$dir/sweep.bin" \
        --adapter="$adapter" --no-backup
    e2e_expect_rc 0 "the whole write on $adapter"
    total=$(ftdi_stat "$dir/ref.stats" out_transfers)
    # Each stop N transfers after the one in which the memory has completed K
    # write cycles (the emulator counts them, so the status polls a loaded
    # machine makes move no stop): three among the words, two in the check.
    local sweep=(1:1 2:1 100:1 256:1 256:12) n k at
    for n in "${sweep[@]}"; do
        k=${n%:*} at=${n#*:}
        e2e_exec -b --memory="$dir/m$k-$at.mem" --stats="$dir/s$k-$at.stats" --signal-from-cycle="$k" \
            --signal-at="$at" -- write "$dir/sweep.bin" --adapter="$adapter" --no-backup \
            --trace="$dir/t$k-$at.vcd" </dev/null >/dev/null 2>"$dir/e$k-$at"
        eval "pid_${k}_$at=\$!"
    done
    for n in "${sweep[@]}"; do
        k=${n%:*} at=${n#*:}
        eval "wait \$pid_${k}_$at"
        rc=$?
        local what="$adapter write stopped at transfer $at after write cycle $k (a whole write: $total)"
        n=$k-$at
        [ "$rc" = 143 ] || e2e_fail "$what: status $rc: $(cat "$dir/e$n")"
        [ "$(ftdi_stat "$dir/s$n.stats" write_enabled)" = 0 ] || e2e_fail "$what: left write-enabled"
        local cycles decoded
        cycles=$(ftdi_stat "$dir/s$n.stats" write_cycles)
        decoded=$(sigrok-cli -i "$dir/t$n.vcd" -I vcd -P microwire:cs=CS:sk=SK:si=DI:so=DO,eeprom93xx \
            -A eeprom93xx 2>&1 | grep -v ': Address: \|: Data: ') || e2e_fail "$what: sigrok-cli failed"
        [ "$(grep -c 'Write word' <<<"$decoded")" = "$cycles" ] ||
            e2e_fail "$what: $cycles write cycles on the wire, $(grep -c 'Write word' <<<"$decoded") in the trace"
        awk '/Write word/ {w = NR} /Write disable/ {d = NR} END {exit !(d > w)}' <<<"$decoded" ||
            e2e_fail "$what: no EWDS after the last word in the trace: $(tail -2 <<<"$decoded")"
        [ "$(grep -E '^[01]!$' "$dir/t$n.vcd" | tail -1)" = '0!' ] || e2e_fail "$what: the trace ends with CS high"
        [ "$(grep -c '^1+$' "$dir/t$n.vcd")" -gt "$cycles" ] || e2e_fail "$what: no RD marks for the samples"
        # The first stops come among the words, the last in the check.
        if [ "$k" -lt 256 ]; then
            [ "$cycles" -lt 256 ] && grep -qF "pager write stopped after word $cycles of 256" "$dir/e$n" ||
                e2e_fail "$what: not stopped among the words: $cycles cycles, $(cat "$dir/e$n")"
        fi
    done
}

# usb_program_as_on_the_port ADAPTER WHO: program, run on the simulated
# parallel port and on the adapter (--adapter=ADAPTER, named WHO in the
# errors), stores the same memory (in $E2E_DIR/usb.mem) and says the same,
# within every AC limit; $E2E_DIR/pager.profile is the profile it programs.
usb_program_as_on_the_port() {
    local D=$E2E_DIR
    cat >"$D/pager.profile" <<'PROFILE'
address_a = 1234567
address_b = 1765432
language = Spanish
greeting = HELLO
PROFILE
    e2e_run program "$D/pager.profile" --force --simulate="$D/lpt.mem"
    e2e_expect_rc 0 "program on the simulated port"
    cp "$D/out" "$D/lpt.out"
    e2e_run --memory="$D/usb.mem" --stats="$D/program.stats" -- program "$D/pager.profile" --force --adapter="$1"
    e2e_expect_rc 0 "program on $2"
    cmp -s "$D/lpt.mem" "$D/usb.mem" || e2e_fail "program stored another memory through $2"
    cmp -s "$D/lpt.out" "$D/out" || e2e_fail "program said '$(cat "$D/out")', on the port '$(cat "$D/lpt.out")'"
    [ "$(ftdi_stat "$D/program.stats" violations)" = 0 ] || e2e_fail "program broke AC limits: $(cat "$D/program.stats")"
}
