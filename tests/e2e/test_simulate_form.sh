#!/bin/bash
# The form on the simulated adapter in a real terminal: painted in full,
# walked with Tab, arrows and the Ctrl hot keys, "STATUS" in light red on an
# explicit black background, characters beyond ASCII typed into the greeting,
# Esc clearing the screen and ending with status 0.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

# Value position (column,row) of each field, index = field number.
pos=(none 29,5 63,5 29,6 63,6 29,7 29,10 63,10 29,11 63,11 29,12 66,12 29,13 29,14 29,15 29,16)

# key FIELD: send the key, then wait for the cursor on FIELD's position.
key() {
    local field=${!#}
    e2e_keys "${@:1:$#-1}"
    e2e_wait_cursor "${pos[$field]%,*}" "${pos[$field]#*,}"
}

e2e_start --simulate
e2e_wait_text "F6-Value Dec"
e2e_wait_cursor 29 5

e2e_expect_row 1 "         TK3390A/TK3390B  Address codeword EEPROM Programmer   Ver2.08"
e2e_expect_row 5 " (a) Address A (personal) : 0        (b)Address B (maildrop): 0"
e2e_expect_row 11 "       (h) Signal Polarity: Positive     (i) Pager Language : English"
e2e_expect_row 16 "       (p) Greeting word  :"
e2e_expect_row 17 ""
rule35=$(printf '═%.0s' $(seq 35))
rule38=$(printf '═%.0s' $(seq 38))
rule79=$(printf '═%.0s' $(seq 79))
e2e_expect_row 19 "${rule35}STATUS${rule38}"
e2e_expect_row 20 ""
e2e_expect_row 21 "$rule79"
e2e_expect_row 22 " SPACE-Change SPF Value      F1-EEPROM Write      F5-Value Inc      Esc-Exit"
e2e_expect_row 23 " TAB  -Switch Paragraph      F4-EEPROM Read       F6-Value Dec"

# Colours as the terminal got them: light grey on black, "STATUS" light red
# (bright red, colour 9) and light grey again right after it.
coloured=$(e2e_capture -e)
row19=$(sed -n 19p <<<"$coloured")
[[ "$row19" == *$'\e[91mSTATUS\e[37m'* ]] || e2e_fail "STATUS not in light red: $(cat -v <<<"$row19")"
[[ "${row19%%STATUS*}" != *$'\e[91m'$'\xe2'* ]] || e2e_fail "light red starts before STATUS"
row1=$(sed -n 1p <<<"$coloured")
[[ "$row1" == *$'\e[40m'* ]] || e2e_fail "no explicit black background: $(cat -v <<<"$row1")"
[[ "$row1" == *$'\e[37m'* ]] || e2e_fail "text not light grey: $(cat -v <<<"$row1")"

# Paragraph switch: only fields 1 and 6 switch.
key Tab 6
key Tab 1
key Down 2
key Tab 3 # Tab elsewhere is the next field
key Up 2
key Up 1
key Up 1  # no wrap above field 1
key Down 2 # proves the Up on field 1 stayed there
key Right 3
key Left 4 # Left moves on, like Right
key Enter 5

# The hot keys: Ctrl with the field's letter, Ctrl+O for 9, Ctrl+P for 13.
key C-f 6
key C-g 7
key C-o 9
key C-k 11
key C-l 12
key C-p 13
key C-n 14
key C-j 10
key C-e 5
key C-d 4
key C-b 2
key C-a 1
# Ctrl+C is a key in this program, not an interrupt.
key C-c 3
e2e_has_text "Ver2.08" || e2e_fail "Ctrl+C ended the program"
# Backspace (DEL from the terminal) and Ctrl+H both go to field 8.
key BSpace 8
key C-a 1
key C-h 8

# Keys the form does not know leave the cursor where it is; the next Down
# shows that nothing else moved it.
key F3 8
key Home 8
key PageDown 8
key M-x 8
key Down 9

# Into the greeting: what the terminal sends beyond ASCII arrives as CP437
# codes. "é" (0x82) is one greeting entry turns away, the house glyph is code
# 127 and is taken and drawn as itself; Esc is ignored there and is no raw
# byte on the screen.
key C-n 14
key Down 15
e2e_keys -l A
e2e_wait_cursor 30 16
e2e_keys Escape
sleep 0.1 # spacing, not a check: "B" must not come within Esc's Alt delay
e2e_keys -l B
e2e_wait_cursor 31 16
e2e_keys -l é
e2e_keys -l ⌂
e2e_wait_cursor 32 16
key Enter 1
e2e_expect_row 16 "       (p) Greeting word  : AB⌂"

e2e_keys Escape
e2e_expect_status 0
e2e_wait_gone "Ver2.08"
e2e_lacks_text "STATUS" || e2e_fail "the form is still on the screen after Esc"
echo "ok"
