"""The program in a pty of its own, its window sized before anything reads
it, its output kept and played into a terminal model (pyte): for the tests
that hold what the form draws and how it takes keys."""
import codecs
import fcntl
import os
import pty
import select
import struct
import termios
import time

import pyte


class PtyScreen:
    """`encoding` None feeds the bytes to the model as they come; a name
    decodes them first, the model taking charset switches only outside
    UTF-8, as a real terminal does."""

    def __init__(self, binary, args, env, encoding=None, cwd=None, cols=80, rows=25,
                 timeout=20.0):
        self.timeout = timeout
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
            if cwd:
                os.chdir(cwd)
            os.execve(binary, [binary] + list(args), env)
        self.output = bytearray()
        self.screen = pyte.Screen(cols, rows)
        if encoding is None:
            self.stream = pyte.ByteStream(self.screen)
            self.decode = lambda data: data
        else:
            self.stream = pyte.Stream(self.screen)
            self.stream.use_utf8 = encoding == "utf-8"
            self.decode = codecs.getincrementaldecoder(encoding)().decode
        self.status = None

    def pump(self, wait):
        """What the program wrote within `wait` seconds, into the model;
        False once the pty is closed."""
        ready, _, _ = select.select([self.fd], [], [], wait)
        if not ready:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # the child closed the pty
            data = b""
        if not data:
            return False
        self.output += data
        self.stream.feed(self.decode(data))
        return True

    def text(self):
        return "\n".join(self.screen.display)

    def row(self, n):
        return self.screen.display[n - 1]

    def wait_for(self, what, test):
        deadline = time.monotonic() + self.timeout
        while not test():
            if time.monotonic() > deadline or not self.pump(0.05):
                if test():
                    return
                raise AssertionError(f"timed out waiting for {what}; screen:\n{self.text()}")

    def settle(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.pump(0.05)

    def send(self, data):
        os.write(self.fd, data)

    def finish(self, what="the program did not end"):
        """The program's exit status, once it has ended and what it left in
        the pty is read; killed and an error after the timeout."""
        deadline = time.monotonic() + self.timeout
        while time.monotonic() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                while self.pump(0):
                    pass
                os.close(self.fd)
                self.status = os.waitstatus_to_exitcode(status)
                return self.status
            self.pump(0.05)
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)
        raise AssertionError(what)
