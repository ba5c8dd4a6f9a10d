#!/usr/bin/env python3
"""Counts the WRITE instructions in a pagerprog trace (TRACE.vcd).

usage: vcd_writes.py TRACE.vcd

A selection is the time CS is high; DI is sampled at each SK rise in it.
After the start bit (the first 1) a WRITE has the opcode 0 1. Prints the
count of WRITEs.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from trace_timing import changes  # noqa: E402  (the trace's wires, read once)


def writes(path):
    level, found = changes(path)
    bits, count = None, 0
    for _, wire, v in found:
        old = level.get(wire, False)
        level[wire] = v
        if wire == "CS" and v and not old:
            bits = []
        elif wire == "CS" and old and not v:
            if bits and 1 in bits:
                s = bits.index(1)
                count += bits[s + 1:s + 3] == [0, 1]
            bits = None
        elif wire == "SK" and v and not old and level.get("CS") and bits is not None:
            bits.append(1 if level.get("DI") else 0)
    return count


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    print(writes(sys.argv[1]))
