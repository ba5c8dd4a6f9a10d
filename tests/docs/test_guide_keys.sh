#!/bin/bash
# The guide's keys as README.md and the manual page give them. The terminal
# model comes from Debian's python3-pyte, which a python3 of its own earlier
# on PATH may not see.
for py in python3 /usr/bin/python3; do
    if "$py" -c 'import pyte' 2>/dev/null; then
        exec "$py" "$(dirname "$0")/check_guide_keys.py" "$@"
    fi
done
echo "FAIL: no python3 with pyte (apt-get install -y python3-pyte)" >&2
exit 1
