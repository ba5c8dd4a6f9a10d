# The USB adapters' table, for the tests every adapter runs alike (this
# folder's test_*.sh, each run once a row by ctest as ADAPTER.test_NAME):
# the adapter's name (--adapter=NAME), the emulator's stats key that counts
# its traffic, the device as its lines name it, and the lines a run says
# before its last (a notice of what the open found), whether its trace
# decodes with sigrok as Microwire (a bit-bang stream's does, the CH347's
# SPI engine's not), and the --unplug-after count
# that pulls it in the middle of a command's write.
#
#   . "$(dirname "$0")/lib.sh"
#   usb_init ADAPTER PAGERPROG EMULATOR   # USB_ADAPTER, USB_STAT, USB_DEVICE, USB_NOTICES,
#                                         # USB_DECODES, USB_PULL_AT
# then the helpers of tests/ftdi/lib.sh (ftdi_start, ftdi_stat, ...).
. "$(dirname "${BASH_SOURCE[0]}")/../ftdi/lib.sh"

usb_init() {
    [ -n "${3:-}" ] || e2e_fail "usage: test script ADAPTER PAGERPROG EMULATOR"
    USB_ADAPTER=$1
    case "$1" in
    ftdi) USB_STAT=bitbang_bytes USB_DEVICE="FT232R 0403:6001" USB_NOTICES=0 USB_DECODES=1 USB_PULL_AT=150000 ;;
    ch341a) USB_STAT=out_transfers USB_DEVICE="CH341A 1a86:5512" USB_NOTICES=0 USB_DECODES=1 USB_PULL_AT=150 ;;
    ch347) USB_STAT=out_transfers USB_DEVICE="CH347T 1a86:55db" USB_NOTICES=1 USB_DECODES=0 USB_PULL_AT=150 ;;
    *) e2e_fail "no USB adapter '$1' in the table (tests/usb/lib.sh)" ;;
    esac
    ftdi_init "$2" "$3"
}
