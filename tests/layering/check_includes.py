#!/usr/bin/env python3
"""Includes between the program's folders go one way: each folder includes
only folders below it, except the few includes the system's own structure
needs (listed below with the reason, and in the README's layout).

    check_includes.py ROOT           checks ROOT/src and ROOT/app
    check_includes.py --self-test    shows that an upward include is caught
"""
import os
import re
import sys
import tempfile

# Lower first. Folders of one rank do not include each other.
RANK = {
    "hw": 0,
    "platform": 1,
    "link": 2,
    "backend": 3,
    "image": 3,
    # The back ends: each a row of the composition root's list.
    "sim": 4,
    "ppdev": 4,
    "ftdi": 4,
    "commands": 4,
    "ui": 4,
    "control": 5,
    "app": 6,
}

# (file, folder it may include although that folder is not below it).
EXCEPTIONS = {
    # The whole-memory transfers move the system's image (eeprom, image/) and
    # eepwr puts the greeting (welcome) and second marker into it by the
    # image's word names.
    ("src/link/transfer.cpp", "image"),
    # F1 and F4, which the system keeps with the image, draw their status line
    # on the form and show what a read took.
    ("src/image/operations.cpp", "ui"),
    # The entries act on the main loop's field cursor (list, loop1).
    ("src/ui/address_entry.cpp", "control"),
    ("src/ui/cycling.cpp", "control"),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def folder_of(rel):
    parts = rel.split("/")
    return parts[1] if parts[0] == "src" else parts[0]


def violations(root):
    found = []
    for top in ("src", "app"):
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                here = folder_of(rel)
                if here not in RANK:
                    found.append(f"{rel}: folder '{here}' has no place in the layering")
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for n, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m or m.group(1) == here or m.group(1) not in RANK:
                            continue
                        there = m.group(1)
                        if RANK[there] < RANK[here] or (rel, there) in EXCEPTIONS:
                            continue
                        found.append(f"{rel}:{n}: {here}/ includes {there}/, which is not below it")
    return found


def self_test():
    with tempfile.TemporaryDirectory() as d:
        for rel, text in {
            "src/platform/ports.h": '#include "hw/hardware.h"\n',
            "src/link/lines.cpp": '#include "platform/ports.h"\n',
            "src/image/password.cpp": '#include "app/options.h"\n',
            "app/main.cpp": '#include "link/link.h"\n',
        }.items():
            os.makedirs(os.path.join(d, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(d, rel), "w") as f:
                f.write(text)
        got = violations(d)
        want = ["src/image/password.cpp:1: image/ includes app/, which is not below it"]
        if got != want:
            print(f"self-test: expected {want}, got {got}", file=sys.stderr)
            return 1
    print("an upward include is caught")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = violations(sys.argv[1])
    for v in found:
        print(v, file=sys.stderr)
    if found:
        return 1
    print("includes go one way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
