#!/usr/bin/env python3
"""Checks on simulated pager memory files (512 bytes, word n little-endian at 2n).

  prefix FILE REFERENCE MIN_K   FILE holds words 0..k-1 of REFERENCE and blank
                                words (0xFFFF) after them, for some k >= MIN_K;
                                prints k.
  wait-written FILE N TIMEOUT [PID SIGNAL]
                                polls FILE until word N is no longer blank,
                                then sends SIGNAL (a name: TERM, KILL, ...) to
                                PID at once, while the transfer still runs.
"""
import os
import signal
import struct
import sys
import time

BLANK = 0xFFFF


def words(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) != 512:
        sys.exit(f"{path}: {len(data)} bytes, a memory file holds 512")
    return struct.unpack("<256H", data)


def prefix(path, reference, min_k):
    got, ref = words(path), words(reference)
    k = 0
    while k < 256 and got[k] == ref[k]:
        k += 1
    # The longest matching prefix: if any k fits, this one does.
    stray = [n for n in range(k, 256) if got[n] != BLANK]
    if stray:
        n = stray[0]
        sys.exit(f"{path}: words 0..{k - 1} as written, but word {n} holds 0x{got[n]:04X} "
                 f"(reference 0x{ref[n]:04X}, blank expected after the last completed word)")
    if k < min_k:
        sys.exit(f"{path}: only words 0..{k - 1} written, but word {min_k - 1} was seen written")
    print(k)


def wait_written(path, n, timeout, pid=None, sig=None):
    deadline = time.monotonic() + timeout
    # Unbuffered: each look must reach the file, not a buffer of the last one.
    with open(path, "rb", buffering=0) as f:
        while time.monotonic() < deadline:
            if os.pread(f.fileno(), 2, 2 * n) != b"\xff\xff":
                if pid is not None:
                    os.kill(pid, getattr(signal, "SIG" + sig))
                return
    sys.exit(f"{path}: word {n} still blank after {timeout} s")


def main(argv):
    cmd = argv[1] if len(argv) > 1 else ""
    if cmd == "prefix" and len(argv) == 5:
        prefix(argv[2], argv[3], int(argv[4]))
    elif cmd == "wait-written" and len(argv) == 5:
        wait_written(argv[2], int(argv[3]), float(argv[4]))
    elif cmd == "wait-written" and len(argv) == 7:
        wait_written(argv[2], int(argv[3]), float(argv[4]), int(argv[5]), argv[6])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
