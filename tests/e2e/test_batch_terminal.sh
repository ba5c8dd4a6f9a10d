#!/bin/bash
# A batch's questions on a terminal: keys typed ahead dropped, only Enter
# (CR or LF) starts a pager, a signal or a lost terminal at a question ends
# the batch with its summary and 128 + N.
exec python3 "$(dirname "$0")/batch_terminal.py" "${1:?usage: test_batch_terminal.sh PATH_TO_PAGERPROG}"
