#!/usr/bin/env bash
# F1 and F4 of the real binary on a FUSE-served port: the adapter at 0x278
# (behind a bare port at 0x378) with the simulated pager memory in a file.
# One run writes an edited form to the pager, a second run reads it back
# into a fresh form; a third loses the port in the middle of the run.
#   bash test_ppdev_memory.sh PAGERPROG PPFUSE
set -u
if [ ! -w /dev/fuse ]; then
    echo "SKIP: no /dev/fuse"
    exit 77
fi
. "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$1"
PPFUSE=$2
PPFUSE_DIR=$E2E_DIR
. "$(dirname "$0")/ppfuse_lib.sh"
trap 'e2e_cleanup_all' EXIT
e2e_cleanup_all() {
    e2e_tmux kill-server 2>/dev/null
    ppfuse_stop
    e2e_cleanup
}
# Each operation waits 2 s before and (F1) after the transfer, and every
# port access is an ioctl round trip through the FUSE server.
E2E_TIMEOUT=30

mem=$E2E_DIR/pager.mem
ppfuse_start --ports=0x378,0x278 --adapter=1 --memory="$mem" --write-cycle-us=500
export PAGERPROG_DEV_ROOT=$E2E_DIR/dev PAGERPROG_PARPORT_ROOT=$E2E_DIR/proc

expect_released() { # WHAT
    local n
    for n in 0 1; do
        [ "$(ppfuse_state $n data)" = 0x00 ] || e2e_fail "$1: parport$n data $(ppfuse_state $n data)"
        [ "$(ppfuse_state $n claimed)" = 0 ] || e2e_fail "$1: parport$n still claimed"
        [ "$(ppfuse_state $n closed_claimed)" = 0 ] || e2e_fail "$1: parport$n closed without PPRELEASE"
    done
}

# --- write: address A 12345, language Cyrillic, greeting HELLO ---
e2e_start
e2e_wait_text "Address Identify"
e2e_keys 1 2 3 4 5 Enter
e2e_wait_text "(a) Address A (personal) : 12345"
e2e_keys C-o Space
e2e_wait_text "(i) Pager Language : Cyrillic"
e2e_keys C-n Enter
e2e_keys H E L L O Enter
e2e_wait_text "(p) Greeting word  : HELLO"
e2e_keys F1
e2e_wait_text "Write Start...  Please Wait !"
e2e_wait_text "Write OK! Press any key to continus"
e2e_keys Space
e2e_wait_gone "Write OK!"
e2e_keys Escape
e2e_expect_status 0
expect_released "after F1"
[ "$(memory_word "$mem" 12)" = 0x5AA5 ] || e2e_fail "marker word 12 is $(memory_word "$mem" 12)"
[ "$(memory_word "$mem" 232)" = 0x5AA5 ] || e2e_fail "marker word 232 is $(memory_word "$mem" 232)"
[ "$(memory_word "$mem" 224)" = 0x4548 ] || e2e_fail "greeting word 224 is $(memory_word "$mem" 224), expected 'HE'"

# --- read into a fresh form ---
e2e_start
e2e_wait_text "(a) Address A (personal) : 0 "
e2e_keys F4
e2e_wait_text "Read Start ...   Please Wait !"
e2e_wait_text "Read OK ! Press any Key to Continus"
e2e_wait_text "(a) Address A (personal) : 12345"
e2e_wait_text "(i) Pager Language : Cyrillic"
e2e_wait_text "(p) Greeting word  : HELLO"
e2e_keys Space
e2e_wait_gone "Read OK !"
e2e_keys Escape
e2e_expect_status 0
expect_released "after F4"

# --- the port lost during the run: reads fail, the end says so ---
e2e_start
e2e_wait_text "Address Identify"
ppfuse_stop KILL
e2e_keys F4
e2e_wait_text "Read Error! Press any Key to Continus"
e2e_keys Space
e2e_keys Escape
e2e_expect_status 1
# The line after the end, with wrapped rows joined.
fault_line_shown() {
    e2e_capture -J | grep -qF "pagerprog: $PAGERPROG_DEV_ROOT/parport1: the port stopped answering during the run ("
}
e2e_poll "the lost port named after the end" fault_line_shown
echo "ppdev F1/F4 end-to-end: all checks passed"
