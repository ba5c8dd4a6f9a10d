#!/bin/bash
# Under a locale that is not UTF-8 the form is drawn with what the locale can
# show: ACS lines and ASCII stand-ins, or the locale's own 8-bit characters.
bin=${1:?usage: test_locale_drawing.sh PATH_TO_PAGERPROG}
# The terminal model comes from Debian's python3-pyte, which a python3 of
# its own earlier on PATH may not see.
for py in python3 /usr/bin/python3; do
    if "$py" -c 'import pyte' 2>/dev/null; then
        exec "$py" "$(dirname "$0")/locale_drawing.py" "$bin"
    fi
done
echo "FAIL: no python3 with pyte (apt-get install -y python3-pyte)" >&2
exit 1
