# Helpers for the CH341A tests: the built pagerprog run with --adapter=ch341a
# under ch341a_emu (a CH341A emulated through umockdev, the simulated pager
# memory behind its pins). The USB adapters share their helpers
# (tests/ftdi/lib.sh): the emulator is the one given here.
#
#   . "$(dirname "$0")/lib.sh"
#   ch341a_init "$1" "$2"             # pagerprog, ch341a_emu
#   ftdi_start EMU_ARGS... -- ARGS...   # the form in the pane
#   ftdi_refused EMU_ARGS... -- ARGS... # a start that ends before the screen
#   ftdi_stat, ftdi_decode, ftdi_enter_settings as there
. "$(dirname "${BASH_SOURCE[0]}")/../ftdi/lib.sh"

ch341a_init() {
    [ -n "${2:-}" ] || e2e_fail "usage: test script PAGERPROG CH341A_EMU"
    ftdi_init "$1" "$2"
}
