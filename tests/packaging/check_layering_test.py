#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""scripts/check-layering.py on a small source tree of its own: which includes between the
scanner link, its platform seams, the simulated scanner's device model and its socket client, and
the folders above them it lets through and which it reports.

    check_layering_test.py [REPOSITORY]
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                      pathlib.Path(__file__).resolve().parents[2]) / "scripts" / "check-layering.py"

# The headers the cases include, present so that the check resolves them to their layer.
HEADERS = [
    "scanner/NvUSBTable.h",
    "scanner/DriveWalk.h",
    "scanner/linux/LinuxDriveSystem.h",
    "scansim/SimulatedDrives.h",
    "scansim/ScanSimServer.h",
    "scansim/client/ScannerPlatform.h",
    "scansim/client/SocketDrives.h",
    "page/PagePicture.h",
    "document/Document.h",
    "scan/CScanner_FreeImage.h",
]
ALLOWED, CROSSES = "allowed", "crosses"

# (source file, the name it includes, what the check says). Each source holds that one include.
CASES = [
    # The product's folders see simulated drives through the client alone.
    ("ui/Main.cpp", '"scansim/client/ScannerPlatform.h"', ALLOWED),
    ("tools/ScanMain.cpp", '"scansim/client/ScannerPlatform.h"', ALLOWED),
    ("ui/Drives.cpp", '"scansim/SimulatedDrives.h"', CROSSES),
    ("app/Drives.cpp", '"scansim/SimulatedDrives.h"', CROSSES),
    ("tools/Server.cpp", '"scansim/ScanSimServer.h"', CROSSES),
    ("scan/Platform.cpp", '"scansim/client/ScannerPlatform.h"', CROSSES),
    # The window uses the link, not its platform seams; the command-line tools use both.
    ("ui/Table.cpp", '"scanner/NvUSBTable.h"', ALLOWED),
    ("ui/Disks.cpp", '"scanner/linux/LinuxDriveSystem.h"', CROSSES),
    ("tools/Disks.cpp", '"scanner/linux/LinuxDriveSystem.h"', ALLOWED),
    # The link's core stays below its platform seams.
    ("scanner/Walk.cpp", '"scanner/linux/LinuxDriveSystem.h"', CROSSES),
    # The model and its server build on the client, the client never on them.
    ("scansim/Server.cpp", '"scansim/client/SocketDrives.h"', ALLOWED),
    ("scansim/Drives.cpp", '"scanner/linux/LinuxDriveSystem.h"', ALLOWED),
    ("scansim/ServerMain.cpp", '"scansim/ScanSimServer.h"', ALLOWED),
    ("scansim/client/Model.cpp", '"scansim/SimulatedDrives.h"', CROSSES),
    ("scansim/client/Lock.cpp", '"scanner/linux/LinuxDriveSystem.h"', ALLOWED),
    # Neither new layer may include Qt, and the client no FreeImage.
    ("scansim/client/Picture.cpp", "<FreeImage.h>", CROSSES),
    ("scansim/client/Timer.cpp", "<QTimer>", CROSSES),
    ("scanner/linux/File.cpp", "<QtCore/QFile>", CROSSES),
    # The page picture sits on the ground floor alone and keeps FreeImage to itself.
    ("page/Load.cpp", "<FreeImage.h>", ALLOWED),
    ("page/Link.cpp", '"scanner/NvUSBTable.h"', CROSSES),
    ("page/Preview.cpp", "<QImage>", CROSSES),
    ("scan/Bitmap.cpp", "<FreeImage.h>", CROSSES),
    ("scan/Page.cpp", '"page/PagePicture.h"', ALLOWED),
    ("ui/Page.cpp", '"page/PagePicture.h"', ALLOWED),
    ("ui/Bitmap.cpp", "<FreeImage.h>", CROSSES),
    # Above the scan session only the drive table of the link is seen; a tool may use the rest.
    ("ui/Walk.cpp", '"scanner/DriveWalk.h"', CROSSES),
    ("app/Walk.cpp", '"scanner/DriveWalk.h"', CROSSES),
    ("tools/Walk.cpp", '"scanner/DriveWalk.h"', ALLOWED),
    ("scan/Walk.cpp", '"scanner/DriveWalk.h"', ALLOWED),
    # The document of pages sits on the ground floor alone, without Qt; the window and the tools
    # build on it, recognition does not.
    ("ui/Session.cpp", '"document/Document.h"', ALLOWED),
    ("tools/Keep.cpp", '"document/Document.h"', ALLOWED),
    ("ocr/Keep.cpp", '"document/Document.h"', CROSSES),
    ("document/Scan.cpp", '"scan/CScanner_FreeImage.h"', CROSSES),
    ("document/Folder.cpp", "<QDir>", CROSSES),
]


class CheckLayering(unittest.TestCase):
    def test_reports_exactly_the_includes_that_cross(self):
        with tempfile.TemporaryDirectory() as folder:
            tree = pathlib.Path(folder)
            for name in HEADERS:
                (tree / name).parent.mkdir(parents=True, exist_ok=True)
                (tree / name).write_text("#pragma once\n")
            for name, included, _ in CASES:
                (tree / name).parent.mkdir(parents=True, exist_ok=True)
                (tree / name).write_text(f"#include {included}\n")
            result = subprocess.run([sys.executable, str(SCRIPT), "--root", str(tree)],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                    check=False)
        reported = {line.split(":", 1)[0] for line in result.stderr.splitlines()
                    if not line.startswith("check-layering:")}
        for name, included, verdict in CASES:
            with self.subTest(source=name, include=included):
                self.assertEqual(CROSSES if name in reported else ALLOWED, verdict,
                                 result.stderr)
        self.assertEqual(reported - {name for name, _, _ in CASES}, set(), result.stderr)
        self.assertEqual(result.returncode, 1)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
