#!/usr/bin/env python3
"""The form's end lines after a lost terminal: the program runs in a pty
with its stderr in a file; F4 reads a programmed pager (a copy kept), then
the pty's master is closed. The run ends as on SIGHUP (status 129) and
stderr holds the adapter's line and F4's copy, in that order.

usage: form_end_lost_terminal.py PAGERPROG WORKDIR MEMORY_FILE
"""
import os
import re
import select
import signal
import subprocess
import sys
import time

TIMEOUT = 20.0


def read_until(master, text, seen=b""):
    deadline = time.monotonic() + TIMEOUT
    while text not in seen:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError("never showed %r; output: %r" % (text, seen[-400:]))
        ready, _, _ = select.select([master], [], [], min(left, 0.2))
        if ready:
            try:
                seen += os.read(master, 65536)
            except BlockingIOError:
                pass
    return seen


def main(binary, workdir, memory):
    master, slave = os.openpty()
    os.set_blocking(master, False)
    env = {k: v for k, v in os.environ.items() if k != "PAGERPROG_PASSWORD"}
    env.update(TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8", LINES="25", COLUMNS="80",
               XDG_CONFIG_HOME=os.path.join(workdir, "config"),
               XDG_STATE_HOME=os.path.join(workdir, "state"))
    err_path = os.path.join(workdir, "lost.err")
    err = open(err_path, "wb")

    def child_setup():
        os.setsid()
        import fcntl
        import termios
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    proc = subprocess.Popen([binary, "--simulate=" + memory], stdin=slave, stdout=slave,
                            stderr=err, env=env, preexec_fn=child_setup, close_fds=True)
    os.close(slave)
    err.close()
    try:
        seen = read_until(master, b"F6-Value Dec")
        os.write(master, b"\x1bOS")  # F4 (xterm)
        seen = read_until(master, b"Read OK", seen)
        os.close(master)
        master = None
        status = proc.wait(TIMEOUT)
    finally:
        if master is not None:
            os.close(master)
        if proc.poll() is None:
            proc.kill()
            proc.wait()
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
