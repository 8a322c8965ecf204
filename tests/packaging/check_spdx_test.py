#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/check-spdx.py on a small work tree of its own: which files it lists, what --fix
writes into each (byte for byte), and that a second --fix changes nothing.

    check_spdx_test.py [REPOSITORY]
"""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                      pathlib.Path(__file__).resolve().parents[2]) / "scripts" / "check-spdx.py"
C = b"// SPDX-License-Identifier: GPL-3.0-or-later"
H = b"# SPDX-License-Identifier: GPL-3.0-or-later"
UNCHANGED = None

# (file, contents, contents after --fix or UNCHANGED, listed as: None, "no", "other")
CASES = [
    # Each kind of source, the line in its comment syntax at the very top.
    ("scan/Page.cpp", b"#include \"Page.h\"\n", C + b"\n#include \"Page.h\"\n", "no"),
    ("scan/Page.h", b"#pragma once\n", C + b"\n#pragma once\n", "no"),
    ("CMakeLists.txt", b"project(x)\n", H + b"\nproject(x)\n", "no"),
    ("cmake/FindX.cmake", b"set(X 1)", H + b"\nset(X 1)", "no"),
    ("bench/tool.py", b"import sys\n", H + b"\nimport sys\n", "no"),
    # Scripts: after their "#!" line, also without a suffix; after a Python coding line.
    ("run.sh", b"#!/bin/sh\necho hi\n", b"#!/bin/sh\n" + H + b"\necho hi\n", "no"),
    (".ci/run", b"#!/usr/bin/env bash\nexec ./test.sh\n",
     b"#!/usr/bin/env bash\n" + H + b"\nexec ./test.sh\n", "no"),
    ("tools/coded.py", b"#!/usr/bin/python3\n# -*- coding: utf-8 -*-\npass\n",
     b"#!/usr/bin/python3\n# -*- coding: utf-8 -*-\n" + H + b"\npass\n", "no"),
    ("tools/bare.sh", b"#!/bin/sh", b"#!/bin/sh\n" + H + b"\n", "no"),
    # The file's own line ends and a byte-order mark stay; so does the rest, byte for byte.
    ("win/Crlf.cpp", b"int a;\r\nint b;\r\n", C + b"\r\nint a;\r\nint b;\r\n", "no"),
    ("win/Bom.h", b"\xef\xbb\xbfint a; // \xff\n", b"\xef\xbb\xbf" + C + b"\nint a; // \xff\n", "no"),
    ("base/Empty.h", b"", C + b"\n", "no"),
    # Already right: neither listed nor touched.
    ("base/Done.cpp", C + b"\nint a;\n", UNCHANGED, None),
    ("base/done.sh", b"#!/bin/sh\n" + H + b"\n", UNCHANGED, None),
    # An SPDX line of another licence, in another form or out of its place: listed, never fixed.
    ("third/Mit.h", b"// SPDX-License-Identifier: MIT\n", UNCHANGED, "other"),
    ("base/Late.cpp", b"// Page.\n" + C + b"\n", UNCHANGED, "other"),
    ("base/Block.h", b"/* SPDX-License-Identifier: GPL-3.0-or-later */\n", UNCHANGED, "other"),
    ("base/late.sh", H + b"\n#!/bin/sh\n", UNCHANGED, "other"),
    # The tag far down is text the file holds, not its header.
    ("base/Holds.cpp", b"\n" * 12 + b"auto t = \"SPDX-License-Identifier: MIT\";\n",
     C + b"\n" + b"\n" * 12 + b"auto t = \"SPDX-License-Identifier: MIT\";\n", "no"),
    # Not source files, or not the project's: left alone.
    ("app/lang/en.json", b"{}\n", UNCHANGED, None),
    ("artwork/icon.svg", b"<svg/>\n", UNCHANGED, None),
    ("guide/guide.md", b"# Guide\n", UNCHANGED, None),
    ("tests/data/notes.txt", b"text\n", UNCHANGED, None),
    ("fuzz/seeds/page", b"\x00\x01#!", UNCHANGED, None),
    ("build/gen/Moc.cpp", b"int m;\n", UNCHANGED, None),
]


class CheckSpdx(unittest.TestCase):
    def setUp(self):
        self.tree = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        subprocess.run(["git", "init", "-q", str(self.tree)], check=True)
        (self.tree / ".gitignore").write_bytes(b"/build/\n")
        for name, contents, _, _ in CASES:
            path = self.tree / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(contents)
        os.chmod(self.tree / "run.sh", 0o755)
        # Some files tracked, the others new: both are the project's.
        subprocess.run(["git", "-C", str(self.tree), "add", "scan", "run.sh", ".ci"], check=True)
        # Deleted from the work tree but still in the index, and a link: not read.
        (self.tree / "gone.cpp").write_bytes(b"int g;\n")
        subprocess.run(["git", "-C", str(self.tree), "add", "gone.cpp"], check=True)
        (self.tree / "gone.cpp").unlink()
        os.symlink("scan/Page.cpp", self.tree / "Link.cpp")

    def run_check(self, *options):
        return subprocess.run([sys.executable, str(SCRIPT), "--root", str(self.tree), *options],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)

    def listed(self, stdout):
        listed = {}
        for line in stdout.decode().splitlines():
            if ": " in line:
                name, message = line.split(": ", 1)
                listed[name] = "other" if "in its place" in message else "no"
        return listed

    def test_lists_files_without_the_line(self):
        result = self.run_check()
        self.assertEqual(result.returncode, 1, result.stderr)
        expected = {name: state for name, _, _, state in CASES if state}
        self.assertEqual(self.listed(result.stdout), expected)

    def test_fix_inserts_the_line_and_nothing_else_and_is_idempotent(self):
        fixed = self.run_check("--fix")
        # The lines it cannot settle keep it failing.
        self.assertEqual(fixed.returncode, 1, fixed.stderr)
        for name, contents, after, _ in CASES:
            with self.subTest(name):
                wanted = contents if after is UNCHANGED else after
                self.assertEqual((self.tree / name).read_bytes(), wanted)
        self.assertEqual(os.stat(self.tree / "run.sh").st_mode & 0o777, 0o755)
        self.assertEqual(list(self.tree.rglob(".*.cpp*")), [], "a temporary file stayed")

        again = self.run_check("--fix")
        self.assertEqual(self.listed(again.stdout),
                         {name: state for name, _, _, state in CASES if state == "other"})
        for name, contents, after, _ in CASES:
            wanted = contents if after is UNCHANGED else after
            self.assertEqual((self.tree / name).read_bytes(), wanted, name)

    def test_passes_once_every_file_carries_the_line(self):
        for name, _, _, state in CASES:
            if state == "other":
                (self.tree / name).unlink()
        self.assertEqual(self.run_check("--fix").returncode, 0)
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn(b"source files carry the SPDX line", result.stdout)

    def test_refuses_a_folder_outside_git(self):
        with tempfile.TemporaryDirectory() as plain:
            result = subprocess.run([sys.executable, str(SCRIPT), "--root", plain],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"not a git work tree", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
