#!/bin/bash
# Wall-clock time of the form's F1 and F4 of the built binary in a terminal
# (tmux), from the key to the status line's "OK", on the simulated parallel
# port and on the FT232R emulated through umockdev with the exchange latency
# modelled at 0, 125 us and 1 ms. Polls every 20 ms: the times are good to
# about that. The form's own pauses are in every figure alike.
#   bench/ftdi_form_times.sh build/pagerprog build/tests/ftdi_emu
set -u
. "$(dirname "$0")/../tests/ftdi/lib.sh"
ftdi_init "$1" "$2"
E2E_POLL=0.02
dir=$E2E_DIR

now() { date +%s.%N; }
# times LABEL: F1 then F4 in the pane already started.
times() {
    e2e_wait_text "F6-Value Dec"
    local t0 t1 t2
    t0=$(now)
    e2e_keys F1
    e2e_wait_text "Write OK"
    t1=$(now)
    e2e_keys Enter
    e2e_wait_row_blank 20
    local t1b
    t1b=$(now)
    e2e_keys F4
    e2e_wait_text "Read OK"
    t2=$(now)
    e2e_keys Enter Escape
    e2e_expect_status 0
    printf '%-28s F1 %6.2f s   F4 %6.2f s\n' "$1" "$(echo "$t1 - $t0" | bc)" "$(echo "$t2 - $t1b" | bc)"
}

rm -f "$dir"/*.mem
e2e_start --simulate="$dir/lpt.mem" --sim-part=slow
times "parallel port (simulated)"
for l in 0 125 1000; do
    rm -f "$dir/usb.mem"
    ftdi_start --memory="$dir/usb.mem" --latency-us="$l" --stats="$dir/usb.stats" -- --adapter=ftdi
    times "FTDI, latency $l us"
    echo "    $(tr '\n' ' ' <"$dir/usb.stats")"
done
