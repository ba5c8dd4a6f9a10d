#!/usr/bin/env python3
"""Measures the bus timing in a pagerprog trace against a class of part.

usage: trace_timing.py TRACE.vcd HARDWARE_H CLASS

Takes the AC limits of CLASS (fast or slow) from the hardware header and,
from the trace's wires, measures while CS is high: SK high and low time, the
period from rise to rise, DI setup before and hold after each rise, CS setup
before the first rise, CS low time between selections, the time from each SK
rise to the RD pulse that samples its bit (tPD), and from each CS rise to the
first status read of a ready poll (tSV). Status reads count while the upper
lines power the pager: detection's loopback reads under its probe pattern are
no samples of DO. Prints the shortest of each beside
its limit; exits 1 on any breach or when the trace lacks what it should hold.
"""
import re
import sys


def limits(header, cls):
    text = open(header).read()
    m = re.search(r"inline constexpr Timing %s\{(.*?)\};" % cls, text, re.S)
    if not m:
        sys.exit("no class %s in %s" % (cls, header))
    fields = {}
    for name, value in re.findall(r"\.(\w+)\s*=\s*([0-9']+)", m.group(1)):
        fields[name] = int(value.replace("'", ""))
    return fields


def changes(path):
    """The wires' initial levels and their changes as (time_ns, wire, level)."""
    names, initial, out = {}, {}, []
    scale = None
    t = 0
    dumpvars = False
    with open(path) as f:
        for line in f:
            tok = line.split()
            if not tok:
                continue
            if tok[0] == "$timescale":
                m = re.match(r"(\d+)(ns|us)", tok[1])
                scale = int(m.group(1)) * (1000 if m.group(2) == "us" else 1)
            elif tok[0] == "$var":
                names[tok[3]] = tok[4]
            elif tok[0] == "$dumpvars":
                dumpvars = True
            elif tok[0] == "$end":
                dumpvars = False
            elif tok[0].startswith("#"):
                t = int(tok[0][1:]) * scale
            elif tok[0][0] in "01" and tok[0][1:] in names:
                wire, level = names[tok[0][1:]], tok[0][0] == "1"
                if dumpvars:
                    initial[wire] = level
                else:
                    out.append((t, wire, level))
    return initial, out


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    lim = limits(sys.argv[2], sys.argv[3])
    period = (10**9 + lim["sk_max_hz"] - 1) // lim["sk_max_hz"]
    want = {
        "SK high": lim["sk_high_ns"],
        "SK low": lim["sk_low_ns"],
        "SK period": period,
        "DI setup": lim["di_setup_ns"],
        "DI hold": lim["di_hold_ns"],
        "CS setup": lim["cs_setup_ns"],
        "CS low": lim["cs_low_ns"],
        "SK rise to RD (tPD)": lim["do_valid_ns"],
        "CS rise to first status read (tSV)": lim["status_valid_ns"],
    }
    seen = {k: [] for k in want}
    initial, log = changes(sys.argv[1])
    level = dict(initial)
    if "RD" not in level:
        sys.exit("the trace has no RD wire")
    cs_rise = cs_fall = rise = fall = di_at = None
    rises_in_frame = 0
    first_read_done = False
    data_reads = poll_frames = 0
    last_t, longest_gap = 0, 0
    for t, wire, lv in log:
        longest_gap = max(longest_gap, t - last_t)
        last_t = t
        prev = level[wire]
        level[wire] = lv
        if prev == lv:
            continue
        cs = level["CS"]
        if wire == "CS" and lv:
            if cs_fall is not None:
                seen["CS low"].append(t - cs_fall)
            cs_rise, rises_in_frame, first_read_done = t, 0, False
        elif wire == "CS":
            cs_fall = t
        elif wire == "SK" and cs and lv:
            if rises_in_frame == 0:
                seen["CS setup"].append(t - cs_rise)
            else:
                seen["SK low"].append(t - fall)
                seen["SK period"].append(t - rise)
            if di_at is not None and di_at >= cs_rise:
                seen["DI setup"].append(t - di_at)
            rise = t
            rises_in_frame += 1
        elif wire == "SK" and cs and rises_in_frame:
            seen["SK high"].append(t - rise)
            fall = t
        elif wire == "DI":
            if cs and rises_in_frame:
                seen["DI hold"].append(t - rise)
            di_at = t
        elif wire == "RD" and lv and cs and all(level["UPPER%d" % n] for n in range(4, 8)):
            # (the pager powered: detection's probe pattern leaves some low)
            if rises_in_frame:
                # The sample of the bit the last rise drove.
                seen["SK rise to RD (tPD)"].append(t - rise)
                data_reads += 1
            elif not first_read_done:
                seen["CS rise to first status read (tSV)"].append(t - cs_rise)
                poll_frames += 1
            first_read_done = True
    bad = False
    for k, limit in want.items():
        if not seen[k]:
            print("%-36s not seen in the trace" % k)
            bad = True
            continue
        low = min(seen[k])
        ok = low >= limit
        bad |= not ok
        print("%-36s shortest %7d ns, limit %5d ns, %6d measured  %s"
              % (k, low, limit, len(seen[k]), "ok" if ok else "BREACH"))
    print("data samples %d, ready polls %d, longest quiet stretch %.3f s"
          % (data_reads, poll_frames, longest_gap / 1e9))
    # F1's backup read, its read-back and F4's read, 16 bits a word; the two
    # whole reads check the memory's answer, each READ's dummy bit one sample
    # more and the first READ of each its first seven address bits.
    want_reads = 3 * 256 * 16 + 2 * (256 + 7)
    if data_reads != want_reads:
        print("expected %d data samples (F1's backup read, its read-back and F4's read, "
              "the answer checked on the two whole reads)" % want_reads)
        bad = True
    if poll_frames != 256:
        print("expected 256 ready polls")
        bad = True
    if longest_gap < 2 * 10**9:
        print("the operations' 2-second waits do not show in the trace")
        bad = True
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
