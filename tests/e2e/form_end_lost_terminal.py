#!/usr/bin/env python3
"""The form's end lines after a lost terminal: the program runs in a pty
with its stderr in a file; F4 reads a programmed pager (a copy kept), then
the pty's master is closed. The run ends as on SIGHUP (status 129) and
stderr holds the adapter's line and F4's copy, in that order.

usage: form_end_lost_terminal.py PAGERPROG WORKDIR MEMORY_FILE
"""
import os
import re
import signal
import sys

from lost_terminal import TIMEOUT, read_until, start, stop


def main(binary, workdir, memory):
    err_path = os.path.join(workdir, "lost.err")
    with open(err_path, "wb") as err:
        proc, master = start(binary, workdir, True, args=["--simulate=" + memory], stderr=err,
                             block_hup=False)
    try:
        seen = read_until(master, b"F6-Value Dec")
        os.write(master, b"\x1bOS")  # F4 (xterm)
        seen = read_until(master, b"Read OK", seen)
        os.close(master)
        master = None
        status = proc.wait(TIMEOUT)
    finally:
        stop(proc, master)
    problems = []
    if status != 128 + signal.SIGHUP:
        problems.append(f"exit status {status}, expected {128 + signal.SIGHUP}")
    lines = open(err_path).read().splitlines()
    want = [r"pagerprog: adapter: simulated at 0x378, memory file .*",
            r"pagerprog: F4 \d\d:\d\d:\d\d: what pager A1234560 held is kept in .*/backups/"
            r"\d{8}-\d{6}Z-A1234560\.bin( \(an earlier backup, the same words\))?"]
    if len(lines) != len(want) or not all(re.fullmatch(w, l) for w, l in zip(want, lines)):
        problems.append(f"stderr {lines!r}, expected lines matching {want!r}")
    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    if problems:
        sys.exit(1)
    print("ok: the end lines after a lost terminal")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
