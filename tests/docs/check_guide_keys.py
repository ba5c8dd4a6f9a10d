#!/usr/bin/env python3
"""Holds what README.md and the manual page say of F2 to what the guide does:
at its menu a key other than 1 to 5 leaves the menu up and the next key ends
the guide; a page (1 to 5) ends with any key. The form runs on the simulated
pager in a pty played into a terminal model (pyte).

usage: check_guide_keys.py PAGERPROG SOURCE_DIR
"""
import os
import pathlib
import re
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pty_screen import PtyScreen  # noqa: E402

COLS, ROWS = 80, 25
TIMEOUT = 20.0
F2 = b"\x1bOQ"
MENU = "Please input selection"
FORM = "Description of SPF"
# What both documents must say of a key other than 1 to 5 at the menu.
SAYS = ["leaves the menu up", "next key ends the guide"]


class Form(PtyScreen):
    def __init__(self, binary, workdir):
        env = {k: v for k, v in os.environ.items() if k != "PAGERPROG_PASSWORD"}
        env.update(TERM="xterm", HOME=workdir, XDG_CONFIG_HOME=workdir + "/config",
                   XDG_STATE_HOME=workdir + "/state")
        super().__init__(binary, ["--simulate"], env, cwd=workdir, cols=COLS, rows=ROWS,
                         timeout=TIMEOUT)

    def key(self, data):
        self.send(data)

    def end(self):
        self.send(b"\x1b")
        return self.finish("the form did not end on Esc")


def behaviour(binary):
    with tempfile.TemporaryDirectory() as work:
        f = Form(binary, work)
        f.wait_for("the form", lambda: FORM in f.text())
        # A key other than 1 to 5: the menu stays, the next key ends the guide.
        f.key(F2)
        f.wait_for("the guide's menu", lambda: MENU in f.text())
        f.key(b"x")
        f.settle(0.5)
        if MENU not in f.text():
            raise AssertionError(f"a key other than 1 to 5 took the menu away:\n{f.text()}")
        f.key(b"y")
        f.wait_for("the form after the second key", lambda: FORM in f.text())
        # A page, then any key: the form.
        f.key(F2)
        f.wait_for("the guide's menu", lambda: MENU in f.text())
        f.key(b"3")
        f.wait_for("page 3", lambda: MENU not in f.text() and FORM not in f.text())
        f.key(b"q")
        f.wait_for("the form after a page", lambda: FORM in f.text())
        if f.end() != 0:
            raise AssertionError("the form did not end with status 0")


def plain(text):
    text = re.sub(r"\\f[BIRP]|\\\(aq", "", text)
    return " ".join(text.replace("\n.", " ").split())


def documents(root):
    problems = []
    readme = (root / "README.md").read_text()
    row = re.search(r"^\| F2 \|(.*)\|\s*$", readme, re.M)
    man = (root / "doc/pagerprog.1").read_text()
    entry = re.search(r"^\.B F2\n(.*?)^\.(TP|SH|PP)", man, re.M | re.S)
    for name, text in (("README.md's F2 row", row.group(1) if row else None),
                       ("the manual's F2 entry", plain(entry.group(1)) if entry else None)):
        if text is None:
            problems.append(f"{name} is missing")
            continue
        for words in SAYS:
            if words not in text:
                problems.append(f"{name} does not say that a key other than 1 to 5 at the "
                                f"menu {words}: {text!r}")
        if "any other key ends it" in text:
            problems.append(f"{name} says any other key ends the guide, which it does not")
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    behaviour(os.path.abspath(sys.argv[1]))
    problems = documents(pathlib.Path(sys.argv[2]))
    for p in problems:
        print(p, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
