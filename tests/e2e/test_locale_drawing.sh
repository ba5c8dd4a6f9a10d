#!/bin/bash
# Under a locale that is not UTF-8 the form is drawn with what the locale can
# show: ACS lines and ASCII stand-ins, or the locale's own 8-bit characters.
bin=${1:?usage: test_locale_drawing.sh PATH_TO_PAGERPROG}
here=$(dirname "$0")
exec bash "$here/../support/with_pyte.sh" "$here/locale_drawing.py" "$bin"
