#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that every product source includes only what its layer may use.

Each folder of the product is a layer and may include only itself and the layers it builds on,
which all lie below it. The recognition folder has layers of its own: the engine (with its
internal/ helpers) at the bottom, the document writers on it, the document output on both, and the
recognition of the page and the language catalogue (ocr/ itself) on top. The scanner link's
platform seams (scanner/linux/) and the simulated scanner's socket client (scansim/client/) are
layers apart too: the windows reach neither, and the product's folders reach the simulated scanner
through its client alone, never its device model or server. Third-party headers stay in the layer
that wraps their library.

Inside every folder, its sub-folders (each with all it holds) must not include each other round in
a circle, whether or not they are layers of their own: sub-folders built into one library would
hide such a circle from the table, and it ties them together for good.

    scripts/check-layering.py [--root DIR]

Prints every include that crosses the layering and every circle of sub-folders, and exits 1 when
there is one. Tests, benchmarks
and fuzz targets are not checked: they may reach into any layer they test.
"""

import argparse
import pathlib
import re
import sys

# Bottom up: each layer with the layers it may include besides itself. A layer's folder holds
# the files of its sub-folders unless those are layers of their own (the longest match wins).
LAYERS = [
    ("base", []),
    ("page", ["base"]),
    ("scanner", ["base"]),
    ("scanner/linux", ["base", "scanner"]),
    ("scansim/client", ["base", "scanner", "scanner/linux"]),
    ("scansim", ["base", "scanner", "scanner/linux", "scansim/client"]),
    ("scansim/usbip", ["base", "scanner", "scanner/linux", "scansim/client", "scansim"]),
    # The program serves the device model on a socket or as a USB/IP device.
    ("scansim/ScanSimMain.cpp", ["base", "scanner", "scanner/linux", "scansim/client", "scansim",
                                 "scansim/usbip"]),
    ("scan", ["base", "page", "scanner"]),
    ("clean", ["base", "page"]),
    ("ocr/engine", ["base"]),
    ("ocr/writers", ["base", "ocr/engine"]),
    ("ocr/output", ["base", "ocr/engine", "ocr/writers"]),
    ("ocr", ["base", "ocr/engine", "ocr/writers", "ocr/output"]),
    ("document", ["base", "page"]),
    ("artwork", []),
    ("guide", []),
    ("app", ["base", "page", "scanner", "scansim/client", "scan", "clean", "ocr/engine",
             "ocr/writers", "ocr/output", "ocr", "document"]),
    ("controls", ["base"]),
    ("ui", ["base", "page", "scanner", "scansim/client", "scan", "clean", "ocr/engine",
            "ocr/writers", "ocr/output", "ocr", "document", "app", "controls"]),
    ("launcher", []),
    ("tools", ["base", "page", "scanner", "scanner/linux", "scansim/client", "scan", "clean",
               "ocr/engine", "ocr/writers", "ocr/output", "ocr", "document", "app", "controls",
               "ui"]),
]

# The layers above the scan session reach the scanner link through it: of the link's own headers
# they see only the drive table that the programs build at their start (and tessavo-scan, a tool,
# the rest). Its walk, vendor commands, transport and service stay the session's.
SCANNER_SEEN_FROM_ABOVE = {"scanner/NvUSBTable.h"}
SCANNER_USERS_FROM_ABOVE = ["app", "ui"]

# Third-party headers (a pattern on the included name) and the layers that wrap their library.
THIRD_PARTY = [
    ("FreeImage", re.compile(r"^FreeImage\.h$"), ["page", "scansim"]),
    ("Tesseract", re.compile(r"^tesseract/"), ["ocr/engine", "ocr/writers"]),
    ("Leptonica", re.compile(r"^(leptonica/|allheaders\.h$)"), ["ocr/engine", "ocr/writers", "clean"]),
    ("libzip", re.compile(r"^zip\.h$"), ["ocr/writers"]),
    ("zlib", re.compile(r"^zlib\.h$"), ["ocr/writers"]),
    ("libxlsxwriter", re.compile(r"^xlsxwriter(\.h$|/)"), ["ocr/writers"]),
]
# The layers below the application shell run without Qt (tests drive them without a display), and
# the launcher uses the standard library alone.
WITHOUT_QT = ["base", "page", "scanner", "scanner/linux", "scansim/client", "scansim", "scansim/usbip",
              "scansim/ScanSimMain.cpp", "scan", "clean", "ocr/engine",
              "ocr/writers", "ocr/output", "ocr", "document", "launcher"]
THIRD_PARTY.append(("Qt", re.compile(r"^Q[A-Za-z0-9]*(/|$)"),
                    [name for name, _ in LAYERS if name not in WITHOUT_QT]))

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(relative):
    """The layer a repository path belongs to, or None outside the product folders."""
    best = None
    for name, _ in LAYERS:
        if relative == name or relative.startswith(name + "/"):
            if best is None or len(name) > len(best):
                best = name
    return best


def check(root):
    allowed = {name: set(uses) | {name} for name, uses in LAYERS}
    order = [name for name, _ in LAYERS]
    for name, uses in LAYERS:  # the table itself must go bottom up
        for used in uses:
            assert order.index(used) < order.index(name), f"{name} uses {used} above it"

    faults = []
    includes = []  # (source, line number, included repository path) within the product folders
    folders = sorted({name.split("/")[0] for name in order})
    for folder in folders:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            source = path.relative_to(root).as_posix()
            faults.extend(check_file(root, path, source, layer_of(source), allowed, includes))
    faults.extend(circles(includes))
    return faults


def circles(includes):
    """A fault for each circle of sibling sub-folders that include each other."""
    # folder -> sub-folder -> sub-folder it includes -> the first include that shows it
    edges = {}
    for source, number, target in includes:
        source_parts, target_parts = source.split("/")[:-1], target.split("/")[:-1]
        common = 0
        while (common < min(len(source_parts), len(target_parts))
               and source_parts[common] == target_parts[common]):
            common += 1
        if common == len(source_parts) or common == len(target_parts):
            continue  # a file of the folder itself, or one inside it: no two siblings
        folder = "/".join(source_parts[:common])
        siblings = edges.setdefault(folder, {})
        by = "/".join(source_parts[:common + 1])
        to = "/".join(target_parts[:common + 1])
        siblings.setdefault(by, {}).setdefault(to, f"{source}:{number}: includes {target}")

    faults = []
    for folder in sorted(edges):
        for cycle in strongly_connected(edges[folder]):
            shown = sorted(cycle)
            links = [edges[folder][by][to] for by in shown for to in sorted(edges[folder][by])
                     if to in cycle]
            faults.append(f"{', '.join(shown)} include each other in a circle: " +
                          "; ".join(links))
    return faults


def strongly_connected(graph):
    """The groups of more than one node that reach each other (Tarjan's algorithm)."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for next_node in sorted(graph.get(node, {})):
            if next_node not in index:
                visit(next_node)
                low[node] = min(low[node], low[next_node])
            elif next_node in on_stack:
                low[node] = min(low[node], index[next_node])
        if low[node] == index[node]:
            group = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.add(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(group)

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def check_file(root, path, source, layer, allowed, includes):
    faults = []
    with open(path, encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quoted, name = match.group(1) == '"', match.group(2)
            target = resolve(root, path, name, quoted)
            where = f"{source}:{number}"
            if target is not None:
                includes.append((source, number, target))
                used = layer_of(target)
                if used is None:
                    faults.append(f"{where}: includes {target}, which is outside the product "
                                  f"folders")
                elif used not in allowed[layer]:
                    faults.append(f"{where}: includes {target} from {used}, but {layer} may "
                                  f"include only {describe(allowed[layer] - {layer})}")
                elif (used == "scanner" and layer in SCANNER_USERS_FROM_ABOVE
                      and target not in SCANNER_SEEN_FROM_ABOVE):
                    faults.append(f"{where}: includes {target}, the scanner link's own, which "
                                  f"{layer} reaches through the scan session (it may include "
                                  f"only {describe(SCANNER_SEEN_FROM_ABOVE)} of it)")
                continue
            for library, pattern, wrappers in THIRD_PARTY:
                if pattern.search(name) and layer not in wrappers:
                    faults.append(f"{where}: includes <{name}> of {library}, which only "
                                  f"{describe(set(wrappers))} may include")
    return faults


def resolve(root, path, name, quoted):
    """The repository path an include names, or None for a header from elsewhere."""
    candidates = [root / name]
    if quoted:
        candidates.insert(0, path.parent / name)
    for candidate in candidates:
        if candidate.is_file():
            resolved = candidate.resolve()
            try:
                return resolved.relative_to(root.resolve()).as_posix()
            except ValueError:
                return None
    return None


def describe(layers):
    if not layers:
        return "none of the other layers"
    return ", ".join(sorted(layers))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent,
                        help="the source tree to check (default: this repository)")
    root = parser.parse_args().root
    faults = check(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    if faults:
        print(f"check-layering: {len(faults)} fault(s): each layer may include only the layers "
              f"listed for it in scripts/check-layering.py, and no sub-folders of a folder may "
              f"include each other in a circle", file=sys.stderr)
        return 1
    print("check-layering: every include follows the layering")
    return 0


if __name__ == "__main__":
    sys.exit(main())
