#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/check-layering.py on small source trees of its own: which includes it refuses, which
circles of sub-folders it finds, and that a tree in one direction passes.

    check_layering_circles_test.py [REPOSITORY]
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                      pathlib.Path(__file__).resolve().parents[2]) / "scripts" / "check-layering.py"


def inc(*names):
    return "".join(f'#include "{name}"\n' for name in names)


# The recognition folder in one direction: the engine and its internal/ helpers include each
# other (one layer), the writers use the engine, the output both, ocr/ itself all three.
ONE_WAY = {
    "ocr/engine/CPage.h": inc("ocr/engine/internal/Data.h"),
    "ocr/engine/internal/Data.h": inc("ocr/engine/CPage.h"),
    "ocr/writers/Text.h": inc("ocr/engine/CPage.h", "ocr/engine/internal/Data.h"),
    "ocr/output/Output.cpp": inc("ocr/writers/Text.h", "ocr/engine/CPage.h"),
    "ocr/Engine.cpp": inc("ocr/output/Output.cpp", "ocr/languages/Names.h"),
    "ocr/languages/Names.h": "",
}

# (what the case shows, files over ONE_WAY (None removes one), the faults it prints, in order)
CASES = [
    ("a tree in one direction passes", {}, []),
    ("the engine must not know the writers or the output", {
        "ocr/engine/CPage.h": inc("ocr/writers/Text.h"),
        "ocr/engine/internal/Data.h": inc("ocr/output/Output.cpp"),
    }, [
        "ocr/engine/CPage.h:1: includes ocr/writers/Text.h from ocr/writers, but ocr/engine may "
        "include only base",
        "ocr/engine/internal/Data.h:1: includes ocr/output/Output.cpp from ocr/output, but "
        "ocr/engine may include only base",
        # One circle of the three, each include that closes it named once.
        "ocr/engine, ocr/output, ocr/writers include each other in a circle: "
        "ocr/engine/internal/Data.h:1: includes ocr/output/Output.cpp; "
        "ocr/engine/CPage.h:1: includes ocr/writers/Text.h; "
        "ocr/output/Output.cpp:2: includes ocr/engine/CPage.h; "
        "ocr/output/Output.cpp:1: includes ocr/writers/Text.h; "
        "ocr/writers/Text.h:1: includes ocr/engine/CPage.h",
    ]),
    # The output inside the engine's folder, built into one library with the writers: a row of
    # the table for it would allow each include, but the circle of ocr/'s sub-folders still
    # shows that the engine and the writers tie each other.
    ("an output inside the engine that uses the writers", {
        "ocr/output/Output.cpp": None,
        "ocr/engine/output/Output.cpp": inc("ocr/writers/Text.h"),
        "ocr/Engine.cpp": inc("ocr/engine/output/Output.cpp"),
    }, [
        "ocr/engine/output/Output.cpp:1: includes ocr/writers/Text.h from ocr/writers, but "
        "ocr/engine may include only base",
        "ocr/engine, ocr/writers include each other in a circle: "
        "ocr/engine/output/Output.cpp:1: includes ocr/writers/Text.h; "
        "ocr/writers/Text.h:1: includes ocr/engine/CPage.h",
    ]),
    # Sub-folders of one layer, which the table cannot tell apart: a circle of three, deep inside
    # them, named once for the folder they share; the layer's own files may use them freely.
    ("sub-folders of one layer in a circle of three", {
        "ui/Window.cpp": inc("ui/a/A.h", "ui/b/B.h"),
        "ui/a/A.h": inc("ui/b/deep/B2.h", "ui/Window.cpp"),
        "ui/b/B.h": "",
        "ui/b/deep/B2.h": inc("ui/c/C.h"),
        "ui/c/C.h": inc("ui/a/A.h"),
    }, [
        "ui/a, ui/b, ui/c include each other in a circle: "
        "ui/a/A.h:1: includes ui/b/deep/B2.h; "
        "ui/b/deep/B2.h:1: includes ui/c/C.h; "
        "ui/c/C.h:1: includes ui/a/A.h",
    ]),
    ("third-party headers stay in the layer that wraps them", {
        "ocr/output/Output.cpp": inc("ocr/writers/Text.h") + "#include <tesseract/baseapi.h>\n",
        "ocr/writers/Zip.cpp": "#include <zip.h>\n#include <QString>\n",
    }, [
        "ocr/output/Output.cpp:2: includes <tesseract/baseapi.h> of Tesseract, which only "
        "ocr/engine, ocr/writers may include",
        "ocr/writers/Zip.cpp:2: includes <QString> of Qt, which only app, artwork, controls, "
        "guide, tools, ui may include",
    ]),
]


class CheckLayering(unittest.TestCase):
    def test_cases(self):
        for name, changes, faults in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                files = {**ONE_WAY, **changes}
                for path, text in files.items():
                    if text is not None:
                        (root / path).parent.mkdir(parents=True, exist_ok=True)
                        (root / path).write_text(text)
                run = subprocess.run([sys.executable, SCRIPT, "--root", root],
                                     capture_output=True, text=True, check=False)
                printed = run.stderr.splitlines()
                self.assertEqual(printed[:-1], faults)
                self.assertEqual(run.returncode, 1 if faults else 0, run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
