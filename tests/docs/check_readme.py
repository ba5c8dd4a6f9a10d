#!/usr/bin/env python3
"""Holds README.md to what a new user needs from it, taken from the sources:

- the path of the program that scripts/run builds and starts, and that
  scripts/run passes its arguments to the program;
- every PAGERPROG_* environment variable that the program or a script reads;
- an exit-status table with the statuses of the manual page's EXIT STATUS;
- a table of the form's keys with every key the form's own key lines name.

usage: check_readme.py SOURCE_DIR
"""

import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
readme = (root / "README.md").read_text()
problems = []

# The binary: scripts/run ends in "exec build/pagerprog ..." (the tree's
# build/pagerprog, named from the tree's root so that it runs in the caller's
# folder).
run = (root / "scripts/run").read_text()
m = re.search(r'^exec\s+"?(?:\$root/)?([^\s"]+)', run, re.M)
if not m:
    problems.append("scripts/run does not exec the program")
else:
    binary = m.group(1)
    if f"`{binary}`" not in readme:
        problems.append(f"README does not say where the program is ({binary})")
if not re.search(r"`scripts/run --\w", readme):
    problems.append("README does not show scripts/run passing arguments to the program")

# Environment variables: getenv("PAGERPROG_..."), constants "PAGERPROG_...",
# and ${PAGERPROG_...} in the scripts.
names = set()
for path in list(root.glob("src/**/*.[ch]*")) + list(root.glob("app/*.[ch]*")):
    names.update(re.findall(r'"(PAGERPROG_[A-Z_]+)"', path.read_text(errors="replace")))
for path in root.glob("scripts/*"):
    names.update(re.findall(r"\$\{?(PAGERPROG_[A-Z_]+)", path.read_text(errors="replace")))
if not names:
    problems.append("found no PAGERPROG_ variable in the sources: the search is broken")
for name in sorted(names):
    if name not in readme:
        problems.append(f"README does not name the environment variable {name}")

# Exit statuses: the manual page's EXIT STATUS tags against the README table.
page = (root / "doc/pagerprog.1").read_text()
section = re.search(r"^\.SH EXIT STATUS\n(.*?)^\.SH ", page, re.M | re.S)
page_statuses = set()
if section:
    for tag in re.findall(r"^\.TP\n\.B\s+(.*)$", section.group(1), re.M):
        page_statuses.add(tag.split()[0])
if not page_statuses:
    problems.append("the manual page has no EXIT STATUS entries")
table = re.search(r"^## Exit status\n(.*?)(?=^## |\Z)", readme, re.M | re.S)
readme_statuses = set()
if table:
    readme_statuses = {row.split()[0] for row in re.findall(r"^\|\s*([0-9][^|]*)\|", table.group(1), re.M)}
if readme_statuses != page_statuses:
    problems.append(f"README's exit statuses {sorted(readme_statuses)} are not the manual "
                    f"page's {sorted(page_statuses)}")

# The form's keys: the key lines at the foot of the form ("F1-EEPROM Write").
form = (root / "src/ui/form.cpp").read_text()
keys = set()
for line in re.findall(r'"(\s*SPACE-Change[^"]*|\s*TAB\s*-Switch[^"]*)"', form):
    keys.update(k.lower() for k in re.findall(r"(\w+)\s*-[A-Z]", line))
keys.add("f2")  # the guide, which the key lines do not name
if len(keys) < 2:
    problems.append("found no key line in src/ui/form.cpp: the search is broken")
form_section = re.search(r"^## The form\n(.*?)(?=^## |\Z)", readme, re.M | re.S)
key_cells = " ".join(re.findall(r"^\|([^|]*)\|", form_section.group(1), re.M)).lower() if form_section else ""
for key in sorted(keys):
    if not re.search(rf"\b{re.escape(key)}\b", key_cells):
        problems.append(f"README's table of the form's keys lacks {key}")

for p in problems:
    print(f"README: {p}", file=sys.stderr)
sys.exit(1 if problems else 0)
