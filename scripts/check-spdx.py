#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that every source file of the project starts with its licence's SPDX line.

    scripts/check-spdx.py [--fix] [--root DIR]

The files are those git knows in the work tree (tracked, and new ones it does not ignore):
C and C++ sources and headers, CMake files, and scripts (.sh, .py, or any file starting with
"#!"). Each must carry, in its own comment syntax, the line

    SPDX-License-Identifier: GPL-3.0-or-later

as its first line, or right after its "#!" line (and after a Python coding line there). Other
files (JSON, SVG, Markdown, pictures, data) are not checked: their folders say their licence.

Prints every file without the line and exits 1 when there is one. With --fix, inserts the line
where it is missing and leaves everything else of the file as it was, so that running it again
changes nothing. A file that names an SPDX licence in its first lines in some other form or
place is only reported, also with --fix: which line is right there is for a person to decide.
"""

import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

IDENTIFIER = b"SPDX-License-Identifier: GPL-3.0-or-later"
# An SPDX tag this far into a file counts as the file's own header, not as text it holds.
HEAD_LINES = 10

C_SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp"}
HASH_SUFFIXES = {".cmake", ".sh", ".bash", ".py"}
BOM = b"\xef\xbb\xbf"
PYTHON_CODING = re.compile(rb"^[ \t\f]*#.*?coding[:=]")


def comment_prefix(path, head):
    """The comment that starts the SPDX line in this file, or None when it is not checked."""
    suffix = path.suffix.lower()
    if suffix in C_SUFFIXES:
        return b"// "
    if path.name == "CMakeLists.txt" or suffix in HASH_SUFFIXES or head.startswith(b"#!"):
        return b"# "
    return None


def split_lines(data):
    """The file's lines with their line ends, so that joining them gives the file back."""
    return data.splitlines(keepends=True)


def insertion_index(path, lines):
    """Index of the line the SPDX line goes before: past a "#!" line and a Python coding line."""
    index = 0
    if lines and lines[0].startswith(b"#!"):
        index = 1
        if path.suffix == ".py" or b"python" in lines[0]:
            if len(lines) > 1 and PYTHON_CODING.match(lines[1]):
                index = 2
    elif path.suffix == ".py" and lines and PYTHON_CODING.match(lines[0]):
        index = 1
    return index


def examine(path, data):
    """(state, fixed data): state is "ok", "missing" (fixed data given) or "other"."""
    bom = BOM if data.startswith(BOM) else b""
    body = data[len(bom):]
    prefix = comment_prefix(path, body)
    if prefix is None:
        return "skip", None
    lines = split_lines(body)
    index = insertion_index(path, lines)
    wanted = prefix + IDENTIFIER
    if index < len(lines) and lines[index].rstrip(b"\r\n") == wanted:
        # A "#!" line pushed down by the SPDX line no longer starts the script.
        if index + 1 < len(lines) and lines[index + 1].startswith(b"#!"):
            return "other", None
        return "ok", None
    if any(b"SPDX-License-Identifier" in line for line in lines[:HEAD_LINES]):
        return "other", None
    # The line ends the file already uses; a file ending in its "#!" line gets one first.
    newline = b"\r\n" if lines and lines[0].endswith(b"\r\n") else b"\n"
    if index > 0 and not lines[index - 1].endswith((b"\n", b"\r")):
        lines[index - 1] += newline
    lines.insert(index, wanted + newline)
    return "missing", bom + b"".join(lines)


def project_files(root):
    """The work tree's files as git sees them, relative to root, without ignored ones."""
    result = subprocess.run(
        ["git", "-C", str(root), "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        sys.exit(f"check-spdx: {root} is not a git work tree: "
                 f"{result.stderr.decode(errors='replace').strip()}")
    names = sorted({name for name in result.stdout.decode("utf-8", "surrogateescape").split("\0")
                    if name})
    for name in names:
        path = root / name
        # Deleted but not yet staged, or a link to a file that is checked where it lies.
        if path.is_symlink() or not path.is_file():
            continue
        yield pathlib.PurePosixPath(name), path


def rewrite(path, data):
    """Replaces the file's contents in one step, keeping its permissions."""
    mode = path.stat().st_mode & 0o7777
    fd, temporary = tempfile.mkstemp(dir=path.parent, prefix=f".{path.name}.")
    try:
        with os.fdopen(fd, "wb") as out:
            out.write(data)
        os.chmod(temporary, mode)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def main():
    parser = argparse.ArgumentParser(description="Lists source files without the SPDX line.")
    parser.add_argument("--fix", action="store_true", help="insert the line where it is missing")
    parser.add_argument("--root", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent,
                        help="the work tree (default: the one holding this script)")
    args = parser.parse_args()

    missing, other, checked = [], [], 0
    for name, path in project_files(args.root):
        state, fixed = examine(name, path.read_bytes())
        if state == "skip":
            continue
        checked += 1
        if state == "missing":
            missing.append(name)
            if args.fix:
                rewrite(path, fixed)
        elif state == "other":
            other.append(name)

    for name in missing:
        print(f"{name}: {'SPDX line added' if args.fix else 'no SPDX line'}")
    for name in other:
        print(f"{name}: an SPDX line that is not \"{IDENTIFIER.decode()}\" in its place "
              "(left as it is: for a person to settle)")
    status = 0
    if missing and not args.fix:
        print(f"{len(missing)} of {checked} source files lack the SPDX line; "
              "scripts/check-spdx.py --fix inserts it", file=sys.stderr)
        status = 1
    if other:
        print(f"{len(other)} of {checked} source files have an SPDX line to settle by hand",
              file=sys.stderr)
        status = 1
    if status == 0 and not missing:
        print(f"all {checked} source files carry the SPDX line")
    return status

if __name__ == "__main__":
    sys.exit(main())
