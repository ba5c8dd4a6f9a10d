#!/bin/bash
# Runs a python script that needs the terminal model of Debian's python3-pyte,
# with a python3 that sees it (one of its own earlier on PATH may not).
# usage: with_pyte.sh SCRIPT.py [ARGS...]
for py in python3 /usr/bin/python3; do
    if "$py" -c 'import pyte' 2>/dev/null; then
        exec "$py" "$@"
    fi
done
echo "FAIL: no python3 with pyte (apt-get install -y python3-pyte)" >&2
exit 1
