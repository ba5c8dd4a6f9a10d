#!/usr/bin/env python3
"""The form under locales that are not UTF-8: nothing but what the locale can
show reaches the terminal. Under LANG=C the output is 7-bit ASCII, the
frame drawn with the terminal's line-drawing set (ACS); under an ISO-8859-1
locale (made by localedef into a scratch folder, found through LOCPATH) the
PC glyphs that ISO-8859-1 has (é, °, £) arrive as its single bytes, the rest
as ASCII stand-ins; under C.UTF-8, for comparison, the PC glyphs themselves.
Each run reads a pager whose greeting holds such glyphs (F4), in a pty played
into a terminal model (pyte).

usage: locale_drawing.py PATH_TO_PAGERPROG
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pty_screen import PtyScreen  # noqa: E402

COLS, ROWS = 80, 25
TIMEOUT = 20.0
# Line drawing by SO/SI into a G1 set of line graphics, which the model plays.
TERM = "screen"
# CP437 bytes of the greeting: e-acute, degree, pound, smiley, sigma, then text.
GREETING = b"\x82\xf8\x9c\x01\xe4 LOCALE 7     "
GREETING_ROW, GREETING_COL = 16, 29
FRAME_ROW = 19


def Run(binary, args, env, encoding):
    return PtyScreen(binary, args, env, encoding, cols=COLS, rows=ROWS, timeout=TIMEOUT)


def tput(cap):
    return subprocess.run(["tput", "-T", TERM, cap], check=True, capture_output=True).stdout


def base_env(workdir):
    env = {k: v for k, v in os.environ.items()
           if k not in ("PAGERPROG_PASSWORD", "LANG", "LANGUAGE") and not k.startswith("LC_")}
    env.update(TERM=TERM, XDG_CONFIG_HOME=os.path.join(workdir, "config"),
               XDG_STATE_HOME=os.path.join(workdir, "state"))
    return env


def operate(binary, memfile, env, encoding, key, outcome):
    run = Run(binary, [f"--simulate={memfile}"], env, encoding)
    run.wait_for("the form", lambda: "F6-Value Dec" in run.text())
    run.send(tput(key))
    run.wait_for(outcome, lambda: outcome in run.screen.display[19])
    screen = list(run.screen.display)
    run.send(b"\r")
    run.wait_for("the status line cleared", lambda: run.screen.display[19].strip() == "")
    run.send(b"\x1b")
    status = run.finish()
    if status != 0:
        raise AssertionError(f"exit status {status}")
    return screen, bytes(run.output)


def check_case(name, screen, output, frame, greeting, allowed_high):
    problems = []
    row = screen[FRAME_ROW - 1]
    if not (row.startswith(frame * 10) and "STATUS" in row):
        problems.append(f"frame row drawn as {row!r}, expected {frame!r} lines around STATUS")
    shown = screen[GREETING_ROW - 1][GREETING_COL - 1:GREETING_COL - 1 + len(greeting)]
    if shown != greeting:
        problems.append(f"greeting shown as {shown!r}, expected {greeting!r}")
    high = sorted({b for b in output if b >= 0x80})
    stray = [b for b in high if b not in allowed_high]
    if stray:
        problems.append(f"bytes the locale cannot show reached the terminal: "
                        f"{' '.join(f'{b:02X}' for b in stray)}")
    return [f"{name}: {p}" for p in problems]


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    binary = argv[1]
    for tool in ("tput", "localedef"):
        if not shutil.which(tool):
            sys.exit(f"FAIL: {tool} is missing (apt-get install -y ncurses-bin locales)")
    workdir = tempfile.mkdtemp(prefix="pagerprog-locale.")
    problems = []
    try:
        image = os.path.join(workdir, "image.mem")
        env = base_env(workdir)
        env["LANG"] = "C.UTF-8"
        operate(binary, image, env, "utf-8", "kf1", "Write OK!")
        with open(image, "r+b") as f:  # words 224-231, low byte first
            f.seek(2 * 224)
            f.write(GREETING)
        text = GREETING[5:].decode("ascii")

        locales = os.path.join(workdir, "locales")
        os.mkdir(locales)
        made = subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                               os.path.join(locales, "en_US.ISO-8859-1")],
                              capture_output=True, text=True)
        if not os.path.isdir(os.path.join(locales, "en_US.ISO-8859-1")):
            sys.exit(f"FAIL: localedef could not make en_US.ISO-8859-1: {made.stderr}")

        cases = [
            # name, environment, encoding of the terminal, frame, greeting, high bytes allowed
            ("LANG=C", {"LANG": "C"}, "ascii", "\u2500", "?\u00b0???" + text, set()),
            ("ISO-8859-1", {"LANG": "en_US.ISO-8859-1", "LOCPATH": locales}, "latin-1",
             "\u2500", "\u00e9\u00b0\u00a3??" + text, {0xE9, 0xB0, 0xA3}),
            ("C.UTF-8", {"LANG": "C.UTF-8"}, "utf-8", "\u2550",
             "\u00e9\u00b0\u00a3\u263a\u03a3" + text, None),
        ]
        for name, extra, encoding, frame, greeting, allowed in cases:
            env = base_env(workdir)
            env.update(extra)
            memfile = os.path.join(workdir, name.replace("=", "-") + ".mem")
            shutil.copyfile(image, memfile)
            try:
                screen, output = operate(binary, memfile, env, encoding, "kf4", "Read OK !")
            except (AssertionError, UnicodeDecodeError) as e:
                problems.append(f"{name}: {e}")
                continue
            if allowed is None:
                allowed = set(range(0x80, 0x100))
            problems += check_case(name, screen, output, frame, greeting, allowed)
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    for p in problems:
        print("FAIL", p, file=sys.stderr)
    if problems:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
