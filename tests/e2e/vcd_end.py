#!/usr/bin/env python3
"""The level each wire of a bus trace (VCD) has at its end.

  vcd_end.py FILE [WIRE...]   prints "WIRE=LEVEL" for each wire asked for
                              (every wire when none is named), one a line.
"""
import sys


def levels(path):
    names, level, defs = {}, {}, True
    with open(path) as f:
        for line in f:
            tok = line.split()
            if not tok:
                continue
            if defs:
                if tok[0] == "$var":
                    names[tok[3]] = tok[4]
                elif tok[0] == "$enddefinitions":
                    defs = False
                continue
            for t in tok:
                if t[0] in "01" and t[1:] in names:
                    level[names[t[1:]]] = t[0]
    return names, level


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    names, level = levels(argv[1])
    for wire in argv[2:] or sorted(names.values()):
        if wire not in level:
            sys.exit(f"{argv[1]}: no wire {wire}")
        print(f"{wire}={level[wire]}")


if __name__ == "__main__":
    main(sys.argv)
