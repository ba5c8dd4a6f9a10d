#!/usr/bin/env python3
"""A terminal that goes away under the program: its pty master is closed.

Two ways the hang-up reaches the program: (a) the pty is not its
controlling terminal, so no SIGHUP comes at all and the key read fails with
EIO from then on; (b) the pty is its controlling terminal, but SIGHUP was
blocked by whoever started it. Either way the program ends as on SIGHUP:
status 129, at once, instead of spinning on the failed read.

usage: lost_terminal.py PATH_TO_PAGERPROG
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TIMEOUT = 20.0


def start(binary, workdir, controlling, args=("--simulate",), stderr=None, block_hup=True):
    """The program on a new pty (its controlling terminal when `controlling`,
    SIGHUP blocked too when `block_hup`), stderr on the pty unless given."""
    master, slave = os.openpty()
    os.set_blocking(master, False)
    env = {k: v for k, v in os.environ.items() if k != "PAGERPROG_PASSWORD"}
    env.update(TERM="xterm", LANG="C.UTF-8", LC_ALL="C.UTF-8", LINES="25", COLUMNS="80",
               XDG_CONFIG_HOME=os.path.join(workdir, "config"),
               XDG_STATE_HOME=os.path.join(workdir, "state"))

    def child_setup():
        os.setsid()  # a session of its own: no controlling terminal yet
        if controlling:
            import fcntl
            import termios
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if block_hup:
                signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGHUP})

    proc = subprocess.Popen([binary, *args], stdin=slave, stdout=slave,
                            stderr=slave if stderr is None else stderr, env=env,
                            preexec_fn=child_setup, close_fds=True)
    os.close(slave)
    return proc, master


def read_until(master, text, seen=b""):
    """What the pty showed, read until it holds `text`."""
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


def stop(proc, master):
    """What a case leaves behind: the pty's master closed (unless it was
    already, None), and the program gone."""
    if master is not None:
        os.close(master)
    if proc.poll() is None:
        proc.kill()
        proc.wait()


def wait_for_form(master):
    read_until(master, b"F6-Value Dec")


def one_case(binary, workdir, name, controlling):
    proc, master = start(binary, workdir, controlling)
    try:
        wait_for_form(master)
        os.close(master)
        master = None
        try:
            status = proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            return [f"{name}: still running {TIMEOUT:.0f} s after its terminal went away"]
        if status != 128 + signal.SIGHUP:
            return [f"{name}: exit status {status}, expected {128 + signal.SIGHUP} (as SIGHUP)"]
        return []
    finally:
        stop(proc, master)


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    workdir = tempfile.mkdtemp(prefix="pagerprog-lost-tty.")
    try:
        problems = one_case(argv[1], workdir, "not the controlling terminal", False)
        problems += one_case(argv[1], workdir, "controlling terminal, SIGHUP blocked", True)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    for p in problems:
        print("FAIL:", p, file=sys.stderr)
    if problems:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
