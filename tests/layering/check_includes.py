#!/usr/bin/env python3
"""Includes between the program's folders go one way: each folder includes
only folders below it, except the few headers the system's own structure
needs (listed below, each with its file and reason, and in the README's
layout). An exception names one header: the other headers of its folder stay
out of that file. An exception that no file uses any more fails too, so that
the list and the README say what is true.

    check_includes.py ROOT           checks ROOT/src and ROOT/app
    check_includes.py --self-test    shows that the check catches what it must
"""
import os
import re
import sys
import tempfile

# Lower first. Folders of one rank do not include each other.
RANK = {
    "hw": 0,
    "platform": 1,
    "link": 2,
    "backend": 3,
    "image": 3,
    # The back ends: each a row of the composition root's list.
    "sim": 4,
    "ppdev": 4,
    "ftdi": 4,
    "ch341a": 4,
    "ch347": 4,
    "commands": 4,
    "ui": 4,
    "control": 5,
    "app": 6,
}

# (file, header it includes although the header's folder is not below the
# file's) -> why the system's own structure needs it. One header each: another
# header of the same folder is a new upward include and fails.
EXCEPTIONS = {
    ("src/link/transfer.cpp", "image/image.h"):
        "the whole-memory transfers move the system's image (eeprom), and eepwr"
        " puts the greeting (welcome) and second marker into it by the image's"
        " word names",
    ("src/image/operations.cpp", "ui/ui.h"):
        "F1 and F4, which the system keeps with the image, draw their status"
        " line on the form and show what a read took",
    ("src/image/operations.cpp", "ui/form_layout.h"):
        "F1's and F4's status line sits at the form's status row",
    ("src/ui/address_entry.cpp", "control/control.h"):
        "the address entry acts on the main loop's field cursor (list)",
    ("src/ui/cycling.cpp", "control/control.h"):
        "Space and the arrows act on the main loop's field cursor (list)",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"(([a-z0-9_]+)/[^"]+)"')

# The systems' own headers belong to the platform files of their system:
# POSIX's to NAME_posix.cpp and to the files of Linux's libraries (CMake's
# LINUX_LIBRARY_SOURCES, which a Windows build leaves out), Windows' to
# NAME_windows.cpp (the C runtime's <fcntl.h> there too, for its _O_ flags).
# Every other file reaches the system through the seams of src/platform.
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>")
POSIX_HEADERS = re.compile(r"^(unistd|poll|termios|dirent|pwd|langinfo|fcntl|sys/[a-z_]+)\.h$")
WINDOWS_HEADERS = re.compile(r"^(windows|io|shlobj|shellapi|knownfolders|winsock2)\.h$")
WINDOWS_ONLY = ("platform/win32.h",)
# (file, system header) -> why a shared file needs it.
SYSTEM_EXCEPTIONS = {
    ("src/ppdev/backend.cpp", "unistd.h"):
        "--list's access() of each port's device, behind PAGERPROG_HAS_PPDEV",
}
LINUX_LIBRARIES = re.compile(r"set\(LINUX_LIBRARY_SOURCES([^)]*)\)")


def linux_library_files(root):
    """The files CMake leaves out of a Windows build (none without a CMakeLists.txt)."""
    try:
        with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
            m = LINUX_LIBRARIES.search(f.read())
    except OSError:
        return set()
    return set(m.group(1).split()) if m else set()


def system_header_problem(rel, header, linux_files):
    """Why `rel` may not include the system header, or None."""
    posix_file = rel.endswith("_posix.cpp") or rel in linux_files
    windows_file = rel.endswith("_windows.cpp")
    if POSIX_HEADERS.match(header) and not posix_file and not (
            windows_file and header == "fcntl.h"):
        return "a POSIX header outside the POSIX files (use a seam of src/platform)"
    if WINDOWS_HEADERS.match(header) and not windows_file:
        return "a Windows header outside the Windows files (NAME_windows.cpp)"
    return None


def folder_of(rel):
    parts = rel.split("/")
    return parts[1] if parts[0] == "src" else parts[0]


def sources(root):
    """(path relative to root, absolute path) of every source under src/ and app/."""
    for top in ("src", "app"):
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, root).replace(os.sep, "/"), path


def check(root):
    """The upward includes and unused exceptions under root, one line each."""
    found = []
    used = set()
    linux_files = linux_library_files(root)
    for rel, path in sources(root):
        here = folder_of(rel)
        if here not in RANK:
            found.append(f"{rel}: folder '{here}' has no place in the layering (add it to RANK)")
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            for n, line in enumerate(f, 1):
                system = SYSTEM_INCLUDE.match(line)
                if system:
                    why = system_header_problem(rel, system.group(1), linux_files)
                    if why and (rel, system.group(1)) in SYSTEM_EXCEPTIONS:
                        used.add((rel, system.group(1)))
                    elif why:
                        found.append(f"{rel}:{n}: <{system.group(1)}>: {why}")
                    continue
                m = INCLUDE.match(line)
                if not m:
                    continue
                if m.group(1) in WINDOWS_ONLY and not rel.endswith("_windows.cpp"):
                    found.append(f"{rel}:{n}: {m.group(1)} outside the Windows files")
                    continue
                header, there = m.group(1), m.group(2)
                if there == here or there not in RANK or RANK[there] < RANK[here]:
                    continue
                if (rel, header) in EXCEPTIONS:
                    used.add((rel, header))
                    continue
                found.append(f"{rel}:{n}: {here}/ includes {header}, which is not below it")
    for rel, header in sorted((set(EXCEPTIONS) | set(SYSTEM_EXCEPTIONS)) - used):
        found.append(
            f"{rel}: the exception for {header} is no longer used"
            " (remove it here and in the README's layout)"
        )
    return found


def plant(root, files):
    for rel, lines in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("".join(f"#include {h}\n" if h.startswith("<") else f'#include "{h}"\n'
                            for h in lines))


def expect(what, files, want):
    with tempfile.TemporaryDirectory() as d:
        plant(d, files)
        got = check(d)
    if sorted(got) != sorted(want):
        print(f"self-test, {what}: expected {want}, got {got}", file=sys.stderr)
        return False
    return True


def self_test():
    # A tree holding every exception's include and some downward ones.
    allowed = {}
    for rel, header in EXCEPTIONS:
        allowed.setdefault(rel, []).append(header)
    for rel, header in SYSTEM_EXCEPTIONS:
        allowed.setdefault(rel, []).append(f"<{header}>")
    base = dict(allowed)
    base.update({
        "src/platform/file_io_posix.cpp": ["<unistd.h>", "<sys/stat.h>"],
        "src/platform/file_io_windows.cpp": ["<windows.h>", "<fcntl.h>", "platform/win32.h"],
        "src/platform/ports.h": ["hw/hardware.h"],
        "src/link/lines.cpp": ["platform/ports.h"],
        "app/main.cpp": ["link/link.h", "control/control.h"],
    })
    transfer = "src/link/transfer.cpp"
    ok = expect("the exceptions and downward includes", base, [])

    # An upward include with no exception at all.
    tree = dict(base)
    tree["src/image/password.cpp"] = ["app/options.h"]
    ok &= expect("an upward include", tree,
                 ["src/image/password.cpp:1: image/ includes app/options.h, which is not below it"])

    # Another header of a folder the file may include one header of.
    tree = dict(base)
    tree[transfer] = allowed[transfer] + ["image/profile.h"]
    n = len(tree[transfer])
    ok &= expect("another header of an allowed folder", tree,
                 [f"{transfer}:{n}: link/ includes image/profile.h, which is not below it"])

    # An exception whose include is gone.
    tree = dict(base)
    tree[transfer] = ["link/link.h"]
    ok &= expect("an exception no longer used", tree,
                 [f"{transfer}: the exception for {h} is no longer used"
                  " (remove it here and in the README's layout)" for h in allowed[transfer]])

    # System headers outside their system's files: POSIX's in a shared file
    # or a Windows one, Windows' in a POSIX one, the Windows seam's own
    # header anywhere else. The Linux library files are CMake's list.
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "CMakeLists.txt"), "w") as f:
            f.write("set(LINUX_LIBRARY_SOURCES src/platform/terminal.cpp\n src/ppdev/ppdev.cpp)\n")
        plant(d, dict(base, **{
            "src/commands/files.cpp": ["<unistd.h>", "<vector>"],
            "src/platform/folders_windows.cpp": ["<pwd.h>"],
            "src/platform/folders_posix.cpp": ["<shlobj.h>"],
            "src/ppdev/ppdev.cpp": ["<linux/ppdev.h>", "<sys/ioctl.h>"],
            "src/platform/terminal.cpp": ["<termios.h>"],
            "src/sim/memory_file.cpp": ["platform/win32.h"],
        }))
        got = check(d)
    want = [
        "src/commands/files.cpp:1: <unistd.h>: a POSIX header outside the POSIX files"
        " (use a seam of src/platform)",
        "src/platform/folders_windows.cpp:1: <pwd.h>: a POSIX header outside the POSIX files"
        " (use a seam of src/platform)",
        "src/platform/folders_posix.cpp:1: <shlobj.h>: a Windows header outside the Windows"
        " files (NAME_windows.cpp)",
        "src/sim/memory_file.cpp:1: platform/win32.h outside the Windows files",
    ]
    if sorted(got) != sorted(want):
        print(f"self-test, system headers: expected {want}, got {got}", file=sys.stderr)
        ok = False

    # A folder the ranks do not place.
    tree = dict(base)
    tree["src/newbus/bus.cpp"] = ["link/bus.h"]
    ok &= expect("a folder with no rank", tree,
                 ["src/newbus/bus.cpp: folder 'newbus' has no place in the layering (add it to RANK)"])
    if not ok:
        return 1
    print("upward includes, another header of an allowed folder, unused exceptions,"
          " unranked folders and system headers outside their system's files are caught")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    found = check(sys.argv[1])
    for v in found:
        print(v, file=sys.stderr)
    if found:
        return 1
    print("includes go one way, system headers stay in their system's files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
