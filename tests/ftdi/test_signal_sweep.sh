#!/bin/bash
# A write on the FTDI adapter stopped by SIGTERM at each of several exchanges
# (tests/ftdi/lib.sh: usb_stop_sweep): the memory write-disabled, the trace
# the wire's, the stop included.
set -u
. "$(dirname "$0")/lib.sh"
ftdi_init "$1" "$2"
usb_stop_sweep ftdi
echo PASS
