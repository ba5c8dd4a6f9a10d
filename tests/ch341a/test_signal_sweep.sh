#!/bin/bash
# A write on the CH341A stopped by SIGTERM at each of several exchanges
# (tests/ftdi/lib.sh: usb_stop_sweep): the memory write-disabled, the trace
# the wire's, the stop included.
set -u
. "$(dirname "$0")/lib.sh"
ch341a_init "$1" "$2"
usb_stop_sweep ch341a
echo PASS
