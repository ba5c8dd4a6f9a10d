#!/usr/bin/env python3
"""A batch's questions on a real terminal (a pty that is the program's
controlling terminal; stdin, stdout and stderr go elsewhere, as from a
script run at a desk).

- Keys typed while a pager is being programmed are dropped: an Enter typed
  early does not start the next pager.
- Only Enter starts a pager; any other answer asks again; q stops.
- Enter is CR as well as LF: in a raw terminal (no ICRNL, no ICANON) too.
- A batch stopped by q or by the end of input (Ctrl+D) ends with 1 and
  names the --first=K that goes on from there.
- A signal at a question: one line saying what was not touched, the
  summary, 128 + N. A terminal that goes away at a question (no SIGHUP
  reaching the program) ends it as SIGHUP: 129.

usage: batch_terminal.py PATH_TO_PAGERPROG
"""
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import tty

TIMEOUT = 20.0


class Batch:
    def __init__(self, binary, workdir, name, count=3, raw=False, shield_hup=False):
        self.dir = os.path.join(workdir, name)
        os.makedirs(os.path.join(self.dir, "pagers"))
        with open(os.path.join(self.dir, "p.profile"), "w") as f:
            f.write("address_a = 1000000\n")
        self.master, slave = os.openpty()
        if raw:
            tty.setraw(slave)
        os.set_blocking(self.master, False)
        env = {k: v for k, v in os.environ.items() if k != "PAGERPROG_PASSWORD"}
        env.update(XDG_STATE_HOME=os.path.join(self.dir, "state"),
                   XDG_CONFIG_HOME=os.path.join(self.dir, "config"), LC_ALL="C.UTF-8")
        args = [binary, "program", os.path.join(self.dir, "p.profile"), "--force",
                "--count=%d" % count, "--step=8",
                "--simulate=" + os.path.join(self.dir, "pagers", "pager-%d.bin")]
        if shield_hup:
            # A session leader of its own that ignores the hang-up: SIGHUP
            # goes to it alone, the program only finds its terminal gone.
            args = ["sh", "-c", 'trap "" HUP; "$@"; echo $? >"$0"',
                    os.path.join(self.dir, "status")] + args

        def child_setup():
            import fcntl
            os.setsid()
            fd = os.open(os.ttyname(slave), os.O_RDWR)
            fcntl.ioctl(fd, termios.TIOCSCTTY, 0)
            os.close(fd)

        self.out = open(os.path.join(self.dir, "out"), "w+")
        self.err = open(os.path.join(self.dir, "err"), "w+")
        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=self.out,
                                     stderr=self.err, env=env, preexec_fn=child_setup,
                                     pass_fds=(slave,))
        os.close(slave)
        self.seen = b""

    def pager(self, k):
        return os.path.join(self.dir, "pagers", "pager-%d.bin" % k)

    def question(self, k, n=3):
        return b"Connect pager %d of %d and press Enter (q to stop) " % (k, n)

    def read_some(self, wait):
        ready, _, _ = select.select([self.master], [], [], wait)
        if ready:
            try:
                self.seen += os.read(self.master, 65536)
            except (BlockingIOError, OSError):
                pass

    def wait_for(self, text, times=1):
        deadline = time.monotonic() + TIMEOUT
        while self.seen.count(text) < times:
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                raise AssertionError("never saw %r %d times; terminal: %r; stderr: %r"
                                     % (text, times, self.seen[-300:], self.text("err")))
            self.read_some(min(left, 0.1))

    def send(self, data):
        os.write(self.master, data)

    def end(self):
        try:
            return self.proc.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError("still running %.0f s later" % TIMEOUT)

    def text(self, which):
        f = self.out if which == "out" else self.err
        f.flush()
        with open(f.name) as g:
            return g.read()

    def close(self):
        if self.master is not None:
            os.close(self.master)
            self.master = None
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def expect(cond, what):
    if not cond:
        raise AssertionError(what)


def typed_ahead_and_other_answers(b):
    b.wait_for(b.question(1))
    b.send(b"\n")
    # Enter typed while pager 1 is in its power-up wait: dropped.
    time.sleep(0.3)
    b.send(b"\n\n")
    b.wait_for(b.question(2))
    time.sleep(1.5)
    expect(not os.path.exists(b.pager(2)), "an Enter typed early started pager 2")
    # Another answer asks again.
    b.send(b"yes\n")
    b.wait_for(b.question(2), 2)
    expect(not os.path.exists(b.pager(2)), "'yes' started pager 2")
    b.send(b"\n")
    b.wait_for(b.question(3))
    b.send(b"q\n")
    status = b.end()
    expect(status == 1, "q: status %d" % status)
    expect("batch: 2 of 3 pagers programmed, 0 failed, 1 not done" in b.text("out"),
           "summary: %r" % b.text("out"))
    expect("pagerprog: stopped at pager 3 of 3; to go on, add --first=3 to the same command\n"
           in b.text("err"), "stderr: %r" % b.text("err"))


def end_of_input_at_question(b):
    b.wait_for(b.question(1))
    b.send(b"\n")
    b.wait_for(b.question(2))
    b.send(b"\x04")  # Ctrl+D on an empty line: the end of input
    status = b.end()
    expect(status == 1, "Ctrl+D: status %d" % status)
    expect("batch: 1 of 3 pagers programmed, 0 failed, 2 not done" in b.text("out"),
           "summary: %r" % b.text("out"))
    expect(b.text("err").endswith(
        "pagerprog: stopped at pager 2 of 3; to go on, add --first=2 to the same command\n"),
        "stderr: %r" % b.text("err"))
    expect(not os.path.exists(b.pager(2)), "pager 2 was touched")


def raw_terminal_cr(b):
    b.wait_for(b.question(1, 2))
    b.send(b"\r")
    b.wait_for(b.question(2, 2))
    b.send(b"\r")
    status = b.end()
    expect(status == 0, "status %d; %s" % (status, b.text("err")))
    expect("batch: 2 of 2 pagers programmed, 0 failed, 0 not done" in b.text("out"),
           "summary: %r" % b.text("out"))


def signal_at_question(b):
    b.wait_for(b.question(1))
    b.send(b"\n")
    b.wait_for(b.question(2))
    b.proc.send_signal(signal.SIGINT)
    status = b.end()
    expect(status == 130, "status %d" % status)
    expect(b.text("err").endswith(
        "pagerprog: stopped by SIGINT at the question for pager 2 of 3; pagers 2 to 3 were "
        "not touched\n"), "stderr: %r" % b.text("err"))
    expect("batch: 1 of 3 pagers programmed, 0 failed, 2 not done" in b.text("out"),
           "summary: %r" % b.text("out"))
    expect(not os.path.exists(b.pager(2)), "pager 2 was touched")


def signal_in_power_up_wait(b):
    b.wait_for(b.question(1))
    b.send(b"\n")
    deadline = time.monotonic() + TIMEOUT
    while not os.path.exists(b.pager(1)):  # made as the pager is attached
        expect(time.monotonic() < deadline, "pager 1 never attached")
        time.sleep(0.02)
    time.sleep(0.5)  # well inside the 2 s wait
    b.proc.send_signal(signal.SIGTERM)
    status = b.end()
    expect(status == 143, "status %d" % status)
    expect(b.text("err").endswith(
        "pagerprog: pager 1 of 3: stopped by SIGTERM in the power-up wait: the pager was not "
        "touched; pagers 2 to 3 were not touched\n"), "stderr: %r" % b.text("err"))
    expect("batch: 0 of 3 pagers programmed, 0 failed, 3 not done" in b.text("out"),
           "summary: %r" % b.text("out"))
    with open(b.pager(1), "rb") as f:
        expect(f.read() == b"\xff" * 512, "pager 1 was changed")


def lost_terminal_at_question(b):
    b.wait_for(b.question(1))
    b.send(b"\n")
    b.wait_for(b.question(2))
    os.close(b.master)
    b.master = None
    b.end()
    with open(os.path.join(b.dir, "status")) as f:
        status = int(f.read())
    expect(status == 129, "status %d, expected 129 (as SIGHUP)" % status)
    expect("stopped by SIGHUP at the question for pager 2 of 3" in b.text("err"),
           "stderr: %r" % b.text("err"))
    expect("batch: 1 of 3 pagers programmed, 0 failed, 2 not done" in b.text("out"),
           "summary: %r" % b.text("out"))


def main():
    binary = sys.argv[1]
    workdir = tempfile.mkdtemp(prefix="pagerprog-batch-tty.")
    cases = [
        ("typed_ahead", typed_ahead_and_other_answers, {}),
        ("raw_cr", raw_terminal_cr, {"count": 2, "raw": True}),
        ("end_of_input", end_of_input_at_question, {}),
        ("signal_at_question", signal_at_question, {}),
        ("signal_in_wait", signal_in_power_up_wait, {}),
        ("lost_terminal", lost_terminal_at_question, {"shield_hup": True}),
    ]
    failures = []
    try:
        for name, fn, opts in cases:
            b = Batch(binary, workdir, name, **opts)
            try:
                fn(b)
                print("%s: ok" % name)
            except AssertionError as e:
                failures.append("%s: %s" % (name, e))
            finally:
                b.close()
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    for f in failures:
        print("FAIL: " + f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
