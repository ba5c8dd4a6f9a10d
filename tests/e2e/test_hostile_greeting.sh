#!/bin/bash
# A greeting read from the pager that holds escape sequences and control
# codes is drawn as glyphs; nothing of it reaches the terminal raw.
bin=${1:?usage: test_hostile_greeting.sh PATH_TO_PAGERPROG}
here=$(dirname "$0")
exec bash "$here/../support/with_pyte.sh" "$here/hostile_greeting.py" "$bin"
