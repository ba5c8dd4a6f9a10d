#!/usr/bin/env python3
"""A pager whose greeting words hold terminal escape sequences and control
codes: F4 draws ESC and the other codes as the PC's glyphs, the console codes
(7 bell, 8 back one column, 10 down one row, 13 to the first column) act on
the screen, and no byte of the greeting reaches the terminal raw. Runs the
program in a pty (xterm-256color, 80 x 25), keeps every byte it sends and plays
them into a terminal model (pyte).

usage: hostile_greeting.py PATH_TO_PAGERPROG
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pty_screen import PtyScreen  # noqa: E402

TERM = "xterm-256color"
COLS, ROWS = 80, 25
TIMEOUT = 15.0

# The IBM PC glyphs of the control codes 0x01-0x1F; 0x00 ends the greeting.
CONTROL_GLYPHS = (" \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640"
                  "\u266A\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191"
                  "\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC")

# Greetings of 16 bytes as a hostile pager could hold them.
CASES = {
    # Window title, bell, clear screen, carriage return and line feed.
    "osc-title-clear": b"\x1b]0;pwned\x07\x1b[2J\r\n",
    # Colour, the 8-bit CSI, backspace, DEL, full reset, shift out.
    "csi-reset-shift": b"\x1b[31mRED\x9b2J\x08\x7f\x1bc\x0e",
    # The C1 CSI as UTF-8, right-to-left override, a cursor position query
    # (the terminal would answer it as if typed), a device control string.
    "utf8-query-dcs": b"\xc2\x9b2J\xe2\x80\xae\x1b[6n\x1bP\x1b\\!",
}
# Sequences of the greetings that must never reach the terminal.
FORBIDDEN = (b"\x1b]", b"\x9b2J", b"\xc2\x9b", b"\x1bc", b"\x0e", b"\x7f", b"\x1b[6n",
             b"\x1bP", b"\x1b\\", b"\xe2\x80\xae", b"\x1b[31mRED")
FIELD_COLUMN, FIELD_ROW = 29, 16


def glyph(b):
    if b < 0x20:
        return CONTROL_GLYPHS[b]
    if b == 0x7F:
        return "\u2302"
    return bytes([b]).decode("cp437")


def field_after(raw):
    """The 16 cells of the greeting's row from its column after the console
    wrote `raw` there (on a blank field), and the bells it sounded."""
    cells = [" "] * 16
    col, row, bells = FIELD_COLUMN, FIELD_ROW, 0
    for b in raw:
        if b == 7:
            bells += 1
        elif b == 8:
            col = max(1, col - 1)
        elif b == 10:
            row += 1
        elif b == 13:
            col = 1
        else:
            if row == FIELD_ROW and FIELD_COLUMN <= col < FIELD_COLUMN + 16:
                cells[col - FIELD_COLUMN] = glyph(b)
            col += 1
    return "".join(cells), bells


def tput(cap):
    return subprocess.run(["tput", "-T", TERM, cap], check=True, capture_output=True).stdout


class Run(PtyScreen):
    """The program in a pty of its own, its output kept and modelled."""

    def __init__(self, binary, args, workdir):
        env = {k: v for k, v in os.environ.items() if k != "PAGERPROG_PASSWORD"}
        env.update(TERM=TERM, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   XDG_CONFIG_HOME=os.path.join(workdir, "config"),
                   XDG_STATE_HOME=os.path.join(workdir, "state"))
        super().__init__(binary, args, env, cols=COLS, rows=ROWS, timeout=TIMEOUT)


def status_is(run, text):
    return lambda: run.row(20).rstrip() == text


def write_image(binary, memfile, workdir):
    """A complete F1 with the default settings: a valid pager image."""
    run = Run(binary, [f"--simulate={memfile}"], workdir)
    run.wait_for("the form", lambda: "F6-Value Dec" in "\n".join(run.screen.display))
    run.send(tput("kf1"))
    run.wait_for("Write OK", status_is(run, "    Write OK! Press any key to continus"))
    run.send(b"\r")
    run.wait_for("the status line cleared", status_is(run, ""))
    run.send(b"\x1b")
    if run.finish() != 0:
        raise AssertionError(f"the write run ended with status {run.status}")


def read_hostile(binary, greeting, memfile, workdir):
    with open(memfile, "r+b") as f:  # words 224-231, low byte first
        f.seek(2 * 224)
        f.write(greeting)
    run = Run(binary, [f"--simulate={memfile}"], workdir)
    run.wait_for("the form", lambda: "F6-Value Dec" in "\n".join(run.screen.display))
    start = len(run.output)
    run.send(tput("kf4"))
    run.wait_for("Read OK", status_is(run, "   Read OK ! Press any Key to Continus"))
    shown = run.row(FIELD_ROW)[FIELD_COLUMN - 1:FIELD_COLUMN + 15]
    run.send(b"\r")
    run.wait_for("the status line cleared", status_is(run, ""))
    run.send(b"\x1b")
    status = run.finish()

    problems = []
    if status != 0:
        problems.append(f"exit status {status}")
    want, bells = field_after(greeting)
    if shown != want:
        problems.append(f"greeting field shows {shown!r}, expected {want!r}")
    if run.screen.title:
        problems.append(f"the window title was set to {run.screen.title!r}")
    # What the terminal received is the program's terminfo strings and UTF-8
    # text only: none of the greeting's sequences, no clear but terminfo's,
    # and a bell only where the greeting has one.
    received = bytes(run.output)
    read_part = received[start:]
    for seq in FORBIDDEN:
        if seq in received:
            problems.append(f"{seq!r} reached the terminal")
    # (tput -x: terminfo's clear as it stands; plain tput clear adds the
    # scrollback erase E3, which the program never sends.)
    terminfo_clear = subprocess.run(["tput", "-x", "-T", TERM, "clear"], check=True,
                                    capture_output=True).stdout
    if read_part.replace(terminfo_clear, b"").count(b"\x1b[2J"):
        problems.append("a clear-screen sequence other than terminfo's clear was sent")
    bel = tput("bel")
    # The read draws the greeting once as it takes it from the image and once
    # more with all the other values: each drawing rings its bells.
    sent = read_part.count(bel)
    if (sent == 0) != (bells == 0) or (bells and sent % bells):
        problems.append(f"{sent} bells sent, the greeting holds {bells}")
    if "\u2190" in want and "\u2190".encode() not in read_part:
        problems.append("the glyph of ESC was never drawn")
    return problems


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    binary = argv[1]
    for tool in ("tput",):
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing (apt-get install -y ncurses-bin)")
    workdir = tempfile.mkdtemp(prefix="pagerprog-greeting.")
    try:
        image = os.path.join(workdir, "image.mem")
        write_image(binary, image, workdir)
        results = {}

        def one(name, greeting):
            memfile = os.path.join(workdir, name + ".mem")
            shutil.copyfile(image, memfile)
            try:
                results[name] = read_hostile(binary, greeting, memfile, workdir)
            except AssertionError as e:
                results[name] = [str(e)]

        threads = [threading.Thread(target=one, args=item) for item in CASES.items()]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        failed = False
        for name, problems in results.items():
            for p in problems:
                print(f"FAIL {name}: {p}", file=sys.stderr)
                failed = True
        if failed:
            sys.exit(1)
        print("ok")
    finally:
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
