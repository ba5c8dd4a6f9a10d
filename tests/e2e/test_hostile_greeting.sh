#!/bin/bash
# A greeting read from the pager that holds escape sequences and control
# codes is drawn as glyphs; nothing of it reaches the terminal raw.
bin=${1:?usage: test_hostile_greeting.sh PATH_TO_PAGERPROG}
# The terminal model comes from Debian's python3-pyte, which a python3 of
# its own earlier on PATH may not see.
for py in python3 /usr/bin/python3; do
    if "$py" -c 'import pyte' 2>/dev/null; then
        exec "$py" "$(dirname "$0")/hostile_greeting.py" "$bin"
    fi
done
echo "FAIL: no python3 with pyte (apt-get install -y python3-pyte)" >&2
exit 1
