#!/bin/bash
# The USB adapters' figures side by side in one run: exchanges per word
# written, exchanges per whole read, and F1's and F4's transfer times (wall
# clock through the emulator, and the bus time of the adapter's own clock),
# for the CH341A, the FTDI adapter and the CH347 (its SPI engine; commands
# chained, and one a transfer) with the exchange latency modelled at 0,
# 125 us and 1 ms, and the parallel port's bus time.
#   bench/usb_figures.sh BUILD_DIR      (e.g. build)
set -u
b=${1:?usage: bench/usb_figures.sh BUILD_DIR}
for tool in "$b/bench/bench_ch341a" "$b/bench/bench_ftdi" "$b/bench/bench_ch347" \
    "$b/tests/ch341a_emu" "$b/tests/ftdi_emu" "$b/tests/ch347_emu"; do
    [ -x "$tool" ] || { echo "no $tool: build with the tests and benchmarks on" >&2; exit 1; }
done
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# row NAME LATENCY: the bench's JSON cases as one line of figures.
row() {
    python3 - "$1" "$2" "$out" <<'PY'
import json, sys
name, latency, path = sys.argv[1], sys.argv[2], sys.argv[3]
cases = {c["name"].split("/")[0]: c for c in json.load(open(path))["benchmarks"]}
def get(suffix, key):
    for n, c in cases.items():
        if n.endswith(suffix):
            return c.get(key)
    return None
w = get("F1WriteOnly", "exchanges_per_word")
r = get("F4Read", "exchanges")
f1 = get("F1WriteAndReadBack", "real_time")
f4 = get("F4Read", "real_time")
f1b = get("F1WriteAndReadBack", "bus_ms")
f4b = get("F4Read", "bus_ms")
print("%-12s %7s us %9.2f %9d %10.0f %10.0f %10.0f %10.0f" % (name, latency, w, r, f1, f4, f1b, f4b))
PY
}

printf '%-12s %10s %9s %9s %10s %10s %10s %10s\n' adapter latency "exch/wr" "exch/read" \
    "F1 ms" "F4 ms" "F1 bus ms" "F4 bus ms"
for l in 0 125 1000; do
    "$b/tests/ch341a_emu" --latency-us=$l -- "$b/bench/bench_ch341a" \
        --benchmark_format=json --benchmark_out="$out" >/dev/null 2>&1
    row CH341A $l
    "$b/tests/ftdi_emu" --latency-us=$l -- "$b/bench/bench_ftdi" \
        --benchmark_filter=Ftdi --benchmark_format=json --benchmark_out="$out" >/dev/null 2>&1
    row FTDI $l
    "$b/tests/ch347_emu" --latency-us=$l -- "$b/bench/bench_ch347" \
        --benchmark_format=json --benchmark_out="$out" >/dev/null 2>&1
    row CH347 $l
    "$b/tests/ch347_emu" --one-command --latency-us=$l -- "$b/bench/bench_ch347" \
        --benchmark_format=json --benchmark_out="$out" >/dev/null 2>&1
    row "CH347 1/xfer" $l
done
"$b/bench/bench_ftdi" --benchmark_filter=Parallel --benchmark_format=json --benchmark_out="$out" \
    >/dev/null 2>&1
python3 - "$out" <<'PY'
import json, sys
cases = {c["name"].split("/")[0]: c for c in json.load(open(sys.argv[1]))["benchmarks"]}
print("parallel port (simulated, 1 us an access): F1 bus %.0f ms, F4 bus %.0f ms" % (
    cases["BM_ParallelF1WriteAndReadBack"]["bus_ms"], cases["BM_ParallelF4Read"]["bus_ms"]))
PY
