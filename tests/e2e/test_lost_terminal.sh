#!/bin/bash
# The terminal goes away without a SIGHUP reaching the program: it ends as on
# SIGHUP instead of spinning on the failed key read.
exec python3 "$(dirname "$0")/lost_terminal.py" "${1:?usage: test_lost_terminal.sh PATH_TO_PAGERPROG}"
