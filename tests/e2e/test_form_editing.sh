#!/bin/bash
# Form editing in a real terminal: type an address, cycle the pager language
# with Space, type a greeting, open help page 3 and leave it, then Esc.
set -u
. "$(dirname "$0")/lib.sh"
e2e_init "$1"

e2e_start --simulate
e2e_wait_text "Address Identify"
e2e_wait_text "(p) Greeting word  :"

# Address A: digits, then Enter.
e2e_keys 1 2 3 4 5 Enter
e2e_wait_text "(a) Address A (personal) : 12345    (b)Address B (maildrop): 0"

# Pager language: Ctrl+O goes to the field, Space steps English -> Cyrillic.
e2e_keys C-o Space
e2e_wait_text "(i) Pager Language : Cyrillic"

# Greeting: Ctrl+N to field 14, Enter on to the greeting, then the text.
e2e_keys C-n Enter
e2e_keys H E L L O Enter
e2e_wait_text "(p) Greeting word  : HELLO"

# Help guide: menu, page 3, any key back to the form.
e2e_keys F2
e2e_wait_text "Please input selection[ ]"
e2e_wait_text "CONTENT"
e2e_keys 3
e2e_wait_text "Address--input any digit from 8-2097151 for Address, Input '0' it means"
e2e_wait_text "that corresponding address is disable,"
e2e_lacks_text "Address Identify" || e2e_fail "form still on the screen under page 3"
e2e_keys x
e2e_wait_gone "Address--input any digit"
e2e_wait_text "Address Identify"
e2e_wait_text "(a) Address A (personal) : 12345"
e2e_wait_text "(i) Pager Language : Cyrillic"
e2e_wait_text "(p) Greeting word  : HELLO"
e2e_wait_text "STATUS"
e2e_wait_text "SPACE-Change SPF Value"

# Esc ends the program with status 0.
e2e_keys Escape
e2e_expect_status 0
echo "ok"
