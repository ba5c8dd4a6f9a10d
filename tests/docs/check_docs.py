#!/usr/bin/env python3
"""Holds the manual page and the bash completion to "pagerprog --help".

The commands and options that --help lists must be exactly those that the
manual page describes (a .TP entry each under COMMANDS and OPTIONS) and those
that the completion offers; the --sim-fault values the program knows must be
those the completion offers and the page names, and the values --help spells
out (--bus=fast|slow) those the completion offers; the profile keys and the
values of the form's choice fields the program names when it refuses one must
be those the completion offers after --set, and the commands' file arguments
complete to profiles or images by their extensions. Any difference fails,
naming what is missing where.

usage: check_docs.py PAGERPROG MANPAGE COMPLETION [BASH_COMPLETION_LIBRARY]
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "KEYS OF THE FORM",
            "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "SEE ALSO"]

# An option token: --long-name or -x, not inside a word (non-UTF-8, 0x3D94)
# and not a stem such as "--sim-..." that stands for a family of options.
OPTION = re.compile(r"(?<![\w-])(--[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|-[a-zA-Z])(?![\w-])")
WORD = re.compile(r"[a-z][a-z0-9-]*")
# Tools whose options the page may show beside pagerprog's own.
OTHER_PROGRAMS = {"cmake", "udevadm", "dpkg", "apt", "apt-get", "git", "sudo", "man", "modprobe"}

problems = []


def problem(text):
    problems.append(text)


# ---------------------------------------------------------------- --help


# The program runs with a home of its own: nothing it might save (a backup, a
# state file) lands outside the test's temporary directory.
SANDBOX = tempfile.TemporaryDirectory()


def run(args):
    env = dict(os.environ, HOME=SANDBOX.name, XDG_STATE_HOME=SANDBOX.name + "/state",
               XDG_CONFIG_HOME=SANDBOX.name + "/config")
    env.pop("PAGERPROG_PASSWORD", None)
    return subprocess.run(args, capture_output=True, text=True, timeout=60, env=env, cwd=SANDBOX.name)


def help_lists(binary):
    """The options and the commands that --help names."""
    r = run([binary, "--help"])
    if r.returncode != 0:
        sys.exit(f"{binary} --help ended with status {r.returncode}: {r.stderr}")
    text = r.stdout
    options = set(OPTION.findall(text))
    commands = set()
    lines = text.splitlines()
    # Synopsis lines: "usage: pagerprog ..." and "  pagerprog CMD ..."; every
    # "pagerprog WORD" in them names a command.
    for line in lines:
        if re.match(r"\s*(usage:\s*)?pagerprog\b", line, re.I):
            commands.update(re.findall(r"\bpagerprog\s+([a-z][a-z0-9-]*)", line))
    # "COMMAND: read [-o IMAGE], write IMAGE, ...": the first word of each item.
    for m in re.finditer(r"\bCOMMANDS?:\s*([^;\n]*)", text):
        for item in m.group(1).split(","):
            w = WORD.match(item.strip())
            if w:
                commands.add(w.group(0))
    # A block headed "Commands...:": its entries are the lines at the first
    # entry's indentation (deeper lines continue an entry or are its options),
    # up to a blank line or a line indented less.
    for i, line in enumerate(lines):
        if not re.fullmatch(r"\s*commands\b.*:\s*", line, re.I):
            continue
        indent = None
        for entry in lines[i + 1:]:
            if not entry.strip():
                break
            depth = len(entry) - len(entry.lstrip())
            if indent is None:
                indent = depth
            if depth < indent:
                break
            if depth == indent:
                m = WORD.match(entry.strip())
                if m:
                    commands.add(m.group(0))
    # Options whose values --help spells out, such as --bus=fast|slow.
    choices = {}
    for m in re.finditer(r"(?<![\w-])(--[a-z0-9-]+)=([a-z0-9-]+(?:\|[a-z0-9-]+)+)(?![\w|-])", text):
        choices[m.group(1)] = set(m.group(2).split("|"))
    return options, commands, choices, text


def listed(text, sep=r",|\bor\b"):
    """The names of a list the program says ("a, b or c"), split at `sep`."""
    return {v.strip() for v in re.split(sep, text) if v.strip()}


def known_faults(binary):
    """The --sim-fault values the program names when it rejects one."""
    r = run([binary, "--simulate", "--sim-fault=?"])
    m = re.search(r"known:\s*([^)]*)\)", r.stderr)
    if r.returncode == 0 or not m:
        sys.exit("pagerprog --simulate --sim-fault=? did not list the known faults "
                 f"('... (known: a, b, c)'); it said: {r.stderr!r}")
    return listed(m.group(1))


def profile_keys(binary, tmp):
    """The profile keys the program names when --set gets an unknown one."""
    profile = os.path.join(tmp, "keys.profile")
    with open(profile, "w") as f:
        f.write("# no keys\n")
    r = run([binary, "program", profile, "--simulate", "--set", "no_such_key=1"])
    m = re.search(r"the keys are ([^\n]*)", r.stderr)
    if r.returncode == 0 or not m:
        sys.exit("pagerprog program PROFILE --set no_such_key=1 did not list the profile's keys "
                 f"('... the keys are a, b or c'); it said: {r.stderr!r}")
    return listed(m.group(1))


def key_values(binary, tmp, keys):
    """{key: the values the program names} for each choice field: what a
    refused --set KEY=... offers instead ("...; use A, B or C")."""
    profile = os.path.join(tmp, "keys.profile")
    values = {}
    for key in sorted(keys):
        r = run([binary, "program", profile, "--simulate", "--set", key + "=\x01"])
        m = re.search(r"is not a value the form shows here; use ([^\n]*)", r.stderr)
        if r.returncode == 0:
            sys.exit(f"pagerprog program PROFILE --set {key}=\\x01 was not refused: {r.stderr!r}")
        if m:
            values[key] = listed(m.group(1), r", | or ")
    if not values:
        sys.exit("no profile key's refusal listed the values of a choice field "
                 "('... is not a value the form shows here; use A, B or C')")
    return values


# ---------------------------------------------------------------- man page


def plain(roff):
    """A line of roff source as the text it prints (near enough for names)."""
    m = re.match(r"\.(BR|RB|BI|IB|IR|RI|SM|SB|B|I|R)(?:\s+(.*))?$", roff)
    if m:
        try:
            args = shlex.split((m.group(2) or "").replace("\\", "\\\\"))
        except ValueError:
            args = (m.group(2) or "").split()
        # Alternating-font macros join their arguments, B and I space them.
        roff = ("" if len(m.group(1)) == 2 else " ").join(args)
    elif roff.startswith("."):
        return ""
    roff = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", roff)
    roff = re.sub(r"\\\((aq|cq)", "'", roff)
    roff = re.sub(r"\\\(..", " ", roff)
    roff = roff.replace("\\-", "-").replace("\\&", "").replace("\\c", "")
    roff = roff.replace("\\e", "\\").replace("\\ ", " ")
    return roff


def man_sections(path):
    """{section name: [source lines]} in the page's order, comments dropped."""
    sections = {}
    order = []
    current = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith('.\\"') or line.startswith("'\\\""):
                continue
            m = re.match(r"\.SH\s+(.*)", line)
            if m:
                current = m.group(1).strip().strip('"')
                order.append(current)
                sections[current] = []
            elif current is not None:
                sections[current].append(line)
    return sections, order


def tags(lines):
    """The tags of the .TP/.TQ entries, as plain text ('\\c' joins lines)."""
    out = []
    i = 0
    while i < len(lines):
        if re.fullmatch(r"\.(TP|TQ)(\s.*)?", lines[i]):
            i += 1
            tag = ""
            while i < len(lines):
                part = lines[i]
                tag += plain(part)
                if not part.rstrip().endswith("\\c"):
                    break
                i += 1
            out.append(tag.strip())
        i += 1
    return out


def man_version(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith(".TH"):
                fields = shlex.split(line[3:])
                return fields[3] if len(fields) > 3 else ""
    return ""


# ---------------------------------------------------------------- completion


def comp_words(line):
    """COMP_WORDS as bash splits the line (blanks, then = and : apart)."""
    words = []
    for token in line.split():
        words.extend(re.findall(r"[=:]+|[^=:]+", token))
    if line.endswith(" ") or not words:
        words.append("")
    return words


def completions(completion, library, queries, cwd):
    """The candidates the completion offers for each command line; without a
    library, in a plain bash that has none of bash-completion's helpers."""
    script = [f"source {shlex.quote(library)}"] if library else []
    # compopt acts only inside a completion bash itself started; called here
    # by hand, it would only complain.
    script += ["compopt() { :; }", f"source {shlex.quote(completion)}",
              "registered=$(complete -p pagerprog) || exit 3",
              "[[ $registered =~ -F\\ ([^ ]+) ]] || exit 4",
              "fn=${BASH_REMATCH[1]}"]
    for line in queries:
        words = comp_words(line)
        script += [
            "COMP_WORDS=(" + " ".join(shlex.quote(w) for w in words) + ")",
            f"COMP_CWORD={len(words) - 1}",
            f"COMP_LINE={shlex.quote(line)}",
            "COMP_POINT=${#COMP_LINE}",
            "COMPREPLY=()",
            f"$fn pagerprog {shlex.quote(words[-1])} {shlex.quote(words[-2] if len(words) > 1 else '')}"
            + (" 2>/dev/null" if library else ""),
            "printf '%s\\n' \"${COMPREPLY[@]}\"",
            "echo '@@end'",
        ]
    r = subprocess.run(["bash", "--norc", "--noprofile", "-c", "\n".join(script)],
                       capture_output=True, text=True, cwd=cwd, timeout=120)
    if r.returncode != 0:
        sys.exit(f"the completion could not be loaded (status {r.returncode}): {r.stderr}")
    if not library and r.stderr:
        problem(f"in a bash without bash-completion's helpers the completion prints: {r.stderr}")
    blocks = r.stdout.split("@@end\n")[:-1]
    if len(blocks) != len(queries):
        sys.exit(f"the completion's output was not one block a query: {r.stdout!r} {r.stderr}")
    return {q: {w for w in b.splitlines() if w} for q, b in zip(queries, blocks)}


# ---------------------------------------------------------------- checks


def compare(what, theirs, where, ours):
    for name in sorted(ours - theirs):
        problem(f"{name} is listed by --help but not {what} {where}")
    for name in sorted(theirs - ours):
        problem(f"{name} is {what} {where} but not listed by --help")


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    binary, manpage, completion = (os.path.abspath(a) for a in sys.argv[1:4])
    library = sys.argv[4] if len(sys.argv) == 5 else "/usr/share/bash-completion/bash_completion"

    options, commands, choices, help_text = help_lists(binary)
    if "--help" not in options or "--version" not in options:
        sys.exit(f"could not read the options from --help:\n{help_text}")
    faults = known_faults(binary)

    # --help fits a terminal, and its opening paragraph names every adapter.
    for n, line in enumerate(help_text.splitlines(), 1):
        if len(line) > 79:
            problem(f"--help line {n} is {len(line)} columns wide, more than 79: {line!r}")
    blocks = help_text.split("\n\n")
    if not blocks[0].startswith("Usage: pagerprog [OPTION]... [COMMAND [ARG]...]\n"):
        problem("--help does not open with the line 'Usage: pagerprog [OPTION]... "
                f"[COMMAND [ARG]...]': {blocks[0].splitlines()[0]!r}")
    opening = " ".join(blocks[1].split()) if len(blocks) > 1 else ""
    adapters = sorted({a.upper() for a in re.findall(r"--adapter=([a-z0-9]+)", help_text)})
    for word in ["parallel"] + adapters:
        if word not in opening:
            problem(f"the opening paragraph of --help does not name the {word} adapter: "
                    f"{opening!r}")

    # The manual page.
    sections, order = man_sections(manpage)
    missing = [s for s in SECTIONS if s not in sections]
    if missing:
        problem(f"{manpage} lacks the sections {', '.join(missing)}")
    else:
        listed = [s for s in order if s in SECTIONS]
        if listed != SECTIONS:
            problem(f"{manpage}: sections in the order {listed}, not {SECTIONS}")
    man_options = set()
    for tag in tags(sections.get("OPTIONS", [])):
        man_options.update(OPTION.findall(tag))
    compare("described under OPTIONS in", man_options, manpage, options)
    man_commands = set()
    for tag in tags(sections.get("COMMANDS", [])):
        m = WORD.match(tag)
        if m:
            man_commands.add(m.group(0))
    compare("described under COMMANDS in", man_commands, manpage, commands)
    # No stale long option anywhere in the page. Other programs' options are
    # those right after a program the page names in SEE ALSO or a tool of the
    # system ("cmake --install", "sigrok-cli -P ...").
    others = set(re.findall(r"([\w.-]+)\(\d\)", " ".join(plain(l) for l in
                                                      sections.get("SEE ALSO", []))))
    others |= OTHER_PROGRAMS
    for name, lines in sections.items():
        if name == "SEE ALSO":
            continue
        text = " ".join(plain(l) for l in lines)
        for m in OPTION.finditer(text):
            opt = m.group(1)
            before = re.findall(r"[\w.-]+", text[:m.start()])
            if not opt.startswith("--") or opt in options or (before and before[-1] in others):
                continue
            problem(f"{manpage} section {name} names {opt}, which --help does not list")
    option_text = " ".join(plain(l) for l in sections.get("OPTIONS", []))
    for fault in sorted(faults):
        if not re.search(r"(?<![\w-])" + re.escape(fault) + r"(?![\w-])", option_text):
            problem(f"--sim-fault={fault} is not named under OPTIONS in {manpage}")
    version = run([binary, "--version"]).stdout.strip()
    if man_version(manpage) != version:
        problem(f"{manpage}: .TH names '{man_version(manpage)}', --version prints '{version}'")

    # The completion, run as bash runs it.
    with tempfile.TemporaryDirectory() as tmp:
        for name in ("bus.vcd", "pager.bin"):
            open(os.path.join(tmp, name), "w").close()
        os.mkdir(os.path.join(tmp, "traces"))
        queries = ["pagerprog -", "pagerprog ", "pagerprog --sim-fault=",
                   "pagerprog --simulate --sim-fault=st", "pagerprog --trace=",
                   "pagerprog --simulate=", "pagerprog --simulate "]
        queries += [f"pagerprog {c} -" for c in sorted(commands)]
        queries += [f"pagerprog {o}=" for o in sorted(choices)]
        # --set KEY=VALUE of program: the keys the program knows, each with its =.
        keys = profile_keys(binary, SANDBOX.name) if "--set" in options else set()
        field_values = key_values(binary, SANDBOX.name, keys) if keys else {}
        if keys:
            queries.append("pagerprog program site.profile --set ")
            queries.append("pagerprog program site.profile --set lang")
            queries += [f"pagerprog program x --set {k}=" for k in sorted(keys)]
            # Typed in another case, and a value with a blank (escaped).
            queries += ["pagerprog program x --set language=sp",
                        "pagerprog program x --set lockout=3"]
        # A value with colons (ftdi:0403:6014): bash replaces only the part
        # after the last colon, so that is what the completion must offer.
        if "--adapter" in options:
            queries.append("pagerprog --adapter=ftdi:0403:60")
        got = completions(completion, library, queries, tmp)
        bare = completions(completion, None, queries, tmp)

    # File arguments, in a folder of their own: profiles for program, images
    # for write, show and dump, either for verify and diff; any file where
    # none has the extensions (a profile may have any name).
    images = ["a.bin", "b.hex", "c.ihex", "d.ihx", "e.srec", "f.s19", "g.s28", "h.s37",
              "i.mot"]
    with tempfile.TemporaryDirectory() as tmp:
        for name in images + ["site.profile", "notes.txt", "other/old.conf"]:
            os.makedirs(os.path.dirname(os.path.join(tmp, name)), exist_ok=True)
            open(os.path.join(tmp, name), "w").close()
        folders = {"other"}
        want_files = {
            "pagerprog program ": {"site.profile"} | folders,
            "pagerprog program other/": {"other/old.conf"},
            "pagerprog read -o ": set(images) | folders,
        }
        for c in ("write", "show", "dump"):
            want_files[f"pagerprog {c} "] = set(images) | folders
        for c in ("verify", "diff"):
            want_files[f"pagerprog {c} "] = set(images) | {"site.profile"} | folders
        want_files["pagerprog diff a.bin "] = want_files["pagerprog diff "]
        got_files = completions(completion, library, sorted(want_files), tmp)
        bare_files = completions(completion, None, sorted(want_files), tmp)
    # Sourced from the source tree into a bash without bash-completion loaded,
    # the completion offers the same.
    for with_library, without in ((got, bare), (got_files, bare_files)):
        for q in sorted(with_library):
            if with_library[q] != without[q]:
                problem(f"without bash-completion's helpers '{q}' completes to "
                        f"{sorted(without[q])}, with them to {sorted(with_library[q])}")
    # A few queries whose words are known exactly; the completion escapes
    # blanks (30\ Seconds) as the shell writes them.
    want_exact = {
        "pagerprog program site.profile --set lang": {"language="},
        "pagerprog program x --set language=sp": {"Spanish"},
        "pagerprog program x --set lockout=3": {"30\\ Seconds"},
    } if keys else {}
    for got_in, wants in ((got_files, want_files), (got, want_exact)):
        for q, want in sorted(wants.items()):
            if got_in[q] != want:
                problem(f"'{q}' completes to {sorted(got_in[q])}, not {sorted(want)}")

    offered = set()
    for q in ["pagerprog -"] + [f"pagerprog {c} -" for c in sorted(commands)]:
        offered.update(w.rstrip("=") for w in got[q])
    compare("offered by", offered, completion, options)
    compare("offered as a command by", got["pagerprog "], completion, commands)
    # The program takes a command only as its first word.
    if got["pagerprog --simulate "] & commands:
        problem("the completion offers commands after an option, where the program refuses "
                f"them: {sorted(got['pagerprog --simulate '] & commands)}")
    fault_words = {f.split("=")[0] + "=" if "=" in f else f for f in faults}
    if got["pagerprog --sim-fault="] != fault_words:
        problem(f"the completion offers --sim-fault={sorted(got['pagerprog --sim-fault='])}, "
                f"the program knows {sorted(fault_words)}")
    if got["pagerprog --simulate --sim-fault=st"] != {w for w in fault_words
                                                     if w.startswith("st")}:
        problem("the completion does not narrow --sim-fault=st to the values starting so: "
                f"{sorted(got['pagerprog --simulate --sim-fault=st'])}")
    for opt, values in sorted(choices.items()):
        if got[f"pagerprog {opt}="] != values:
            problem(f"the completion offers {opt}={sorted(got[f'pagerprog {opt}='])}, "
                    f"--help names {opt}={'|'.join(sorted(values))}")
    if keys and got["pagerprog program site.profile --set "] != {k + "=" for k in keys}:
        problem("the completion offers --set "
                f"{sorted(got['pagerprog program site.profile --set '])}, the program knows the "
                f"keys {sorted(keys)}")
    for k in sorted(keys):
        # The completion escapes blanks (30\ Seconds): what the shell takes back.
        offered = {shlex.split(w)[0] for w in got[f"pagerprog program x --set {k}="]}
        if offered != field_values.get(k, set()):
            problem(f"the completion offers --set {k}={sorted(offered)}, the program takes "
                    f"{sorted(field_values.get(k, set()))}")
    colon = got.get("pagerprog --adapter=ftdi:0403:60")
    if colon is not None and (not colon or any(":" in w or not w.startswith("60") for w in colon)):
        problem(f"--adapter=ftdi:0403:60 completes to {sorted(colon)}, not to the ends after the "
                "last colon (6001, 6014, ...)")
    if got["pagerprog --trace="] != {"bus.vcd", "traces"}:
        problem("--trace= should complete to .vcd files and directories, not "
                f"{sorted(got['pagerprog --trace='])}")
    if got["pagerprog --simulate="] != {"bus.vcd", "pager.bin", "traces"}:
        problem("--simulate= should complete to any file name, not "
                f"{sorted(got['pagerprog --simulate='])}")

    if problems:
        print("--help, the manual page and the completion disagree:", file=sys.stderr)
        for p in problems:
            print("  " + p, file=sys.stderr)
        print("Add each command and option to --help (app/), to doc/pagerprog.1 and to "
              "contrib/bash-completion/pagerprog.", file=sys.stderr)
        return 1
    print(f"agree: {len(options)} options, {len(commands)} commands, {len(faults)} faults")
    return 0


if __name__ == "__main__":
    sys.exit(main())
