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
