#!/bin/bash
# The guide's keys as README.md and the manual page give them, played in a
# terminal model.
here=$(dirname "$0")
exec bash "$here/../support/with_pyte.sh" "$here/check_guide_keys.py" "$@"
