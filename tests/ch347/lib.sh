# Helpers for the CH347 tests: the built pagerprog run with --adapter=ch347
# under ch347_emu (a CH347 emulated through umockdev, the simulated pager
# memory on its SPI lines). The USB adapters share their helpers
# (tests/ftdi/lib.sh): the emulator is the one given here.
#
#   . "$(dirname "$0")/lib.sh"
#   ch347_init "$1" "$2"               # pagerprog, ch347_emu
. "$(dirname "${BASH_SOURCE[0]}")/../ftdi/lib.sh"

ch347_init() {
    [ -n "${2:-}" ] || e2e_fail "usage: test script PAGERPROG CH347_EMU"
    ftdi_init "$1" "$2"
}
