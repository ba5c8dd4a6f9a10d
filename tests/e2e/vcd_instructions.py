#!/usr/bin/env python3
"""Counts the Microwire instructions a pagerprog trace holds.

usage: vcd_instructions.py TRACE.vcd

Each selection (CS high) that clocks bits on SK is one instruction: DI at
each SK rise gives the start bit, the two opcode bits and the 8 address
bits. Prints "READ n WRITE n EWEN n EWDS n" (selections without clocks, the
ready polls, are no instructions).
"""
import sys


def main(path):
    ids, level = {}, {}
    counts = {"READ": 0, "WRITE": 0, "EWEN": 0, "EWDS": 0}
    bits = None
    with open(path) as f:
        for line in f:
            tok = line.split()
            if len(tok) >= 5 and tok[0] == "$var":
                ids[tok[3]] = tok[4]
                continue
            if len(line) < 2 or line[0] not in "01" or line[1:].strip() not in ids:
                continue
            wire, value = ids[line[1:].strip()], line[0] == "1"
            was = level.get(wire, False)
            level[wire] = value
            if wire == "CS" and value and not was:
                bits = []
            elif wire == "CS" and not value and was and bits:
                # Leading zeros before the start bit are no part of the frame.
                while bits and not bits[0]:
                    bits.pop(0)
                frame = bits[1:11]
                if len(frame) == 10:
                    op = frame[0] * 2 + frame[1]
                    top = frame[2] * 2 + frame[3]
                    name = {2: "READ", 1: "WRITE"}.get(op)
                    if op == 0:
                        name = {3: "EWEN", 0: "EWDS"}.get(top)
                    if name:
                        counts[name] += 1
                bits = None
            elif wire == "SK" and value and not was and bits is not None:
                bits.append(int(level.get("DI", False)))
    print(" ".join("%s %d" % kv for kv in counts.items()))


if __name__ == "__main__":
    main(sys.argv[1])
