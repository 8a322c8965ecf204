#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tessavo's recognition against the tesseract command and ocrmypdf, on pages rendered from known
text: time per page, character error rate, PDF size, and the speed-up of recognising pages side by
side. Run by hand, not by test.sh, after building (the default preset builds build/):

    bench/compare_recognition.py [--build build] [--reps 3] [--keep DIR]
                                 [--only speed,work,warm,cer,table,pdf,parallel]

Pages are drawn with ImageMagick (scripts/packages.txt installs it): A4 at 300 dpi in English
(also as a 24-bit BMP, as a colour scan is kept), German and Chinese, English skewed and turned, a
table, and text around a photo. ocrmypdf is a
Debian package that only this script needs, as is valgrind (which counts the instructions of a
run); each is installed with apt-get when missing.

Times are measured on a machine that may be busy: the commands compared run one after the other,
interleaved, several times, and each figure is a median; ratios are taken within a repetition.
CPU time (user + system of the process) is what a command cost; wall time is what a user waited.

Every measure is one function `measure_NAME(bench)` returning a Section, listed in MEASURES. To
add one (CJK spacing, table cells found, PDF image types ...), write the function, add the pages it
needs to PAGES if any, and add it to MEASURES; `Bench` runs and caches the commands.
"""

import argparse
import collections
import concurrent.futures
import itertools
import dataclasses
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

A4 = (2480, 3508)
DPI = 300
SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
CJK = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"
MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

ENGLISH = [
    "The committee met on Tuesday to review the annual budget and the plans for spring.",
    "Several members asked why the costs of printing had risen by twelve percent.",
    "A short report on the new library hours was read aloud and approved at once.",
    "Volunteers are needed for the garden project behind the old railway station.",
    "Please send your questions to the secretary before the end of the month.",
    "The next meeting will take place in room 204 of the town hall at seven o'clock.",
    "Minutes of earlier meetings can be requested from the office during the week.",
    "Children under twelve may join the reading club free of charge this summer.",
]
GERMAN = [
    "Die Gemeinde lädt alle Bürger zur Versammlung im großen Saal des Rathauses ein.",
    "Über die Öffnungszeiten der Bücherei wird am Donnerstag abgestimmt.",
    "Für die Grünanlage hinter dem Bahnhof werden noch Helfer gesucht.",
    "Fragen können bis zum Monatsende schriftlich eingereicht werden.",
    "Kinder unter zwölf Jahren dürfen im Sommer kostenlos am Lesekreis teilnehmen.",
    "Die Protokolle früherer Sitzungen liegen im Büro zur Einsicht aus.",
]
CHINESE = [
    "人人生而自由，在尊严和权利上一律平等。",
    "他们赋有理性和良心，并应以兄弟关系的精神相对待。",
    "人人有资格享有本宣言所载的一切权利和自由。",
    "不分种族、肤色、性别、语言、宗教、政治或其他见解。",
    "人人有权享有生命、自由和人身安全。",
    "任何人不得使为奴隶或奴役；一切形式的奴隶制度应予以禁止。",
    "任何人不得加以酷刑，或施以残忍的、不人道的或侮辱性的待遇。",
    "人人在任何地方有权被承认在法律前的人格。",
]
TABLE = [
    ("Item", "Quantity", "Price"),
    ("Apples", "12", "3.60"),
    ("Pears", "1", "0.45"),
    ("Plums", "250", "7.50"),
    ("Cherries", "40", "9.20"),
    ("Lemons", "6", "2.10"),
    ("Walnuts", "100", "15.00"),
    ("Figs", "8", "4.80"),
]


@dataclasses.dataclass
class Page:
    name: str
    tesseract_lang: str  # -l of the tesseract command and ocrmypdf
    tessavo_lang: str    # --lang of tessavo-convert
    lines: list          # the known text, a line per entry
    draw: object         # draws the page: draw(page, path)

    def text(self):
        return "\n".join(self.lines)


# --- Drawing pages with ImageMagick ---

def convert(*arguments):
    subprocess.run(["convert", *arguments], check=True)


def annotate(lines, font, points, left=236, top=300, spacing=1.45):
    """ImageMagick arguments writing `lines` from (left, top), `points` at 300 dpi."""
    pixels = points * DPI / 72
    arguments = ["-font", font, "-pointsize", str(points), "-fill", "black"]
    for n, line in enumerate(lines):
        # ImageMagick reads % and \ in texts as escapes.
        text = line.replace("\\", "\\\\").replace("%", "%%")
        arguments += ["-annotate", f"+{left}+{int(top + n * pixels * spacing)}", text]
    return arguments


def page_arguments(output, colour=False):
    # ImageMagick stores a page without colour as grey unless told; a scan in colour mode is not.
    kind = ["-type", "TrueColor"] if colour else []
    # BMP as Windows 3 wrote it, which every reader takes.
    target = "BMP3:" + output if output.endswith(".bmp") else output
    return ["-alpha", "off", "-units", "PixelsPerInch", "-density", str(DPI), "-depth", "8",
            *kind, target]


def draw_text(font, points, turn=0, colour=False):
    def draw(page, path):
        turned = ["-background", "white", "-rotate", str(turn)] if turn else []
        convert("-size", f"{A4[0]}x{A4[1]}", "xc:white", "-density", str(DPI),
                *annotate(page.lines, font, points), *turned, *page_arguments(path, colour))
    return draw


def draw_table(page, path):
    left, top, widths, height = 400, 500, [600, 500, 450], 110
    arguments = ["-size", f"{A4[0]}x{A4[1]}", "xc:white", "-density", str(DPI),
                 "-stroke", "black", "-strokewidth", "3", "-fill", "none"]
    right = left + sum(widths)
    for row in range(len(TABLE) + 1):
        y = top + row * height
        arguments += ["-draw", f"line {left},{y} {right},{y}"]
    x = left
    for width in [0, *widths]:
        x += width
        arguments += ["-draw", f"line {x},{top} {x},{top + len(TABLE) * height}"]
    arguments += ["-stroke", "none"]
    for row, cells in enumerate(TABLE):
        x = left
        for width, cell in zip(widths, cells):
            arguments += annotate([cell], SERIF, 12, left=x + 30, top=top + row * height + 75)
            x += width
    convert(*arguments, *page_arguments(path))


def draw_photo(page, path):
    # A photo-like picture, the same every run: fractal plasma with a fixed seed.
    convert("-size", f"{A4[0]}x{A4[1]}", "xc:white", "-density", str(DPI),
            "(", "-size", "1800x1200", "-seed", "7", "plasma:fractal", "-blur", "0x3", ")",
            "-geometry", "+340+1150", "-composite",
            *annotate(page.lines[:4], SERIF, 11),
            *annotate(page.lines[4:], SERIF, 11, top=2600),
            *page_arguments(path))


def draw_colour_letter(page, path):
    # Text on colour as a colour scan has it: tinted paper with the sensor's noise (a fixed seed),
    # a red sans-serif heading, black body text, and white text on a dark blue box.
    heading, body, boxed = page.lines[0], page.lines[1:5], page.lines[5:]
    arguments = ["-size", f"{A4[0]}x{A4[1]}", "xc:#f4ecd8", "-seed", "3", "-attenuate", "0.6",
                 "+noise", "Gaussian", "-density", str(DPI),
                 "-fill", "#1f3f8f", "-draw", "rectangle 200,1900 2280,2500",
                 "-font", SANS_BOLD, "-pointsize", "24", "-fill", "#b01818",
                 "-annotate", "+236+300", heading,
                 *annotate(body, SERIF, 11, top=500)]
    arguments += [*annotate(boxed, SERIF, 11, left=300, top=2100)]
    # The boxed lines in white: annotate() writes black, so its fill is replaced for them.
    fill = len(arguments) - len(annotate(boxed, SERIF, 11, left=300, top=2100)) + 5
    arguments[fill] = "white"
    convert(*arguments, *page_arguments(path, colour=True))


PAGES = [
    Page("english", "eng", "English (USA)", ENGLISH * 5, draw_text(SERIF, 11)),
    # The page as the scan controller keeps a colour scan and as the window saves it: 24-bit BMP.
    Page("english-24bit-bmp", "eng", "English (USA)", ENGLISH * 5,
         draw_text(SERIF, 11, colour=True)),
    Page("german", "deu", "German", GERMAN * 6, draw_text(SERIF, 11)),
    Page("chinese", "chi_sim", "Chinese (Simplified)", CHINESE * 4, draw_text(CJK, 12)),
    Page("english-skewed", "eng", "English (USA)", ENGLISH * 5, draw_text(SERIF, 11, turn=3)),
    Page("english-turned", "eng", "English (USA)", ENGLISH * 5, draw_text(SERIF, 11, turn=90)),
    Page("table", "eng", "English (USA)", [" ".join(row) for row in TABLE], draw_table),
    # The same table without rules, its columns set with spaces in a monospaced font and a blank
    # line between rows: Tesseract's page layout takes most of the lone quantities for noise.
    Page("table-plain", "eng", "English (USA)",
         [line for row in TABLE for line in (f"{row[0]:<10}{row[1]:<10}{row[2]}", "")][:-1],
         draw_text(MONO, 12)),
    Page("photo", "eng", "English (USA)", ENGLISH, draw_photo),
    Page("colour-letter", "eng", "English (USA)",
         ["Spring meeting of the committee", *ENGLISH[:4], *ENGLISH[4:7]], draw_colour_letter),
]


# --- Measuring ---

def levenshtein(a, b):
    """Edit distance over code points, bit-parallel (Myers, Hyyrö): fast on whole pages."""
    if not a:
        return len(b)
    full = (1 << len(a)) - 1
    last = 1 << (len(a) - 1)
    match = {}
    for i, char in enumerate(a):
        match[char] = match.get(char, 0) | (1 << i)
    plus, minus, score = full, 0, len(a)
    for char in b:
        eq = match.get(char, 0)
        xv = eq | minus
        xh = (((eq & plus) + plus) ^ plus) | eq
        hplus = minus | ~(xh | plus)
        hminus = plus & xh
        if hplus & last:
            score += 1
        elif hminus & last:
            score -= 1
        hplus = (hplus << 1) | 1
        hminus <<= 1
        plus = (hminus | ~(xv | hplus)) & full
        minus = hplus & xv & full
    return score


def normalised(text):
    return " ".join(text.split())


def cer(expected, recognised):
    expected, recognised = normalised(expected), normalised(recognised)
    return levenshtein(expected, recognised) / max(len(expected), 1)


@dataclasses.dataclass
class Run:
    wall: float      # seconds
    cpu: float       # seconds, user + system
    output: str      # the text recognised, where the run makes text


@dataclasses.dataclass
class Section:
    title: str
    header: list
    rows: list
    notes: list = dataclasses.field(default_factory=list)


class Bench:
    def __init__(self, build, reps, folder):
        self.convert_tool = os.path.join(build, "bin", "tessavo-convert")
        self.reps = reps
        self.folder = folder
        self.pages = {}
        self._recognitions = None

    # Commands are timed as child processes: wall time around them, CPU time from the kernel.
    def run(self, command, env=None):
        start = time.monotonic()
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   env={**os.environ, **(env or {})})
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.monotonic() - start
        errors = process.stderr.read().decode(errors="replace")
        process.stderr.close()
        if os.waitstatus_to_exitcode(status) != 0:
            raise RuntimeError(f"{' '.join(command)} failed:\n{errors}")
        return wall, usage.ru_utime + usage.ru_stime

    def page(self, name):
        if name not in self.pages:
            page = next(page for page in PAGES if page.name == name)
            path = os.path.join(self.folder, name + (".bmp" if name.endswith("bmp") else ".png"))
            page.draw(page, path)
            self.pages[name] = path
        return self.pages[name]

    def tessavo(self, page, output, jobs=1, pictures=None):
        """tessavo-convert on the page (or on `pictures`) into `output`; one page at a time unless
        told. Its recognition runs on one thread by itself."""
        pictures = pictures or [self.page(page.name)]
        return self.run([self.convert_tool, "-o", output, "--lang", page.tessavo_lang,
                         "--jobs", str(jobs), *pictures])

    def tesseract(self, page, base, pictures=None):
        """The tesseract command on the page (or on the list of `pictures`) into `base`.txt, on
        one thread as ours runs."""
        source = self.page(page.name)
        if pictures:
            source = base + ".list"
            with open(source, "w", encoding="utf-8") as listing:
                listing.write("\n".join(pictures) + "\n")
        return self.run(["tesseract", source, base, "-l", page.tesseract_lang],
                        env={"OMP_THREAD_LIMIT": "1"})

    def recognitions(self):
        """Both recognisers on every page, interleaved, `reps` times: {page: {who: [Run]}}."""
        if self._recognitions is None:
            self._recognitions = {}
            for page in PAGES:
                runs = {"tessavo": [], "tesseract": []}
                for rep in range(self.reps):
                    ours = os.path.join(self.folder, f"{page.name}.tessavo.txt")
                    theirs = os.path.join(self.folder, f"{page.name}.tesseract")
                    # Who goes first alternates, so that neither always meets a warmer cache.
                    order = ["tessavo", "tesseract"] if rep % 2 == 0 else ["tesseract", "tessavo"]
                    for who in order:
                        if who == "tessavo":
                            wall, cpu = self.tessavo(page, ours)
                            runs[who].append(Run(wall, cpu, read(ours)))
                        else:
                            wall, cpu = self.tesseract(page, theirs)
                            runs[who].append(Run(wall, cpu, read(theirs + ".txt")))
                self._recognitions[page.name] = runs
                log(f"recognised {page.name}")
        return self._recognitions


def read(path):
    with open(path, encoding="utf-8") as file:
        return file.read()


def median_ratio(ours, theirs, field):
    return statistics.median(getattr(a, field) / getattr(b, field) for a, b in zip(ours, theirs))


def log(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


# --- The measures ---

def measure_speed(bench):
    rows = []
    for page in PAGES:
        runs = bench.recognitions()[page.name]
        ours, theirs = runs["tessavo"], runs["tesseract"]
        rows.append([page.name,
                     f"{statistics.median(r.cpu for r in ours):.2f}",
                     f"{statistics.median(r.cpu for r in theirs):.2f}",
                     f"{median_ratio(ours, theirs, 'cpu'):.2f}",
                     f"{statistics.median(r.wall for r in ours):.2f}",
                     f"{statistics.median(r.wall for r in theirs):.2f}",
                     f"{median_ratio(ours, theirs, 'wall'):.2f}"])
    return Section("Time per page: tessavo-convert (orientation, deskew, recognition) against the "
                   "tesseract command (recognition only), both on one thread",
                   ["page", "ours CPU s", "tesseract CPU s", "CPU ratio", "ours wall s",
                    "tesseract wall s", "wall ratio"], rows,
                   [f"medians of {bench.reps} interleaved runs; ratio: ours / tesseract, taken per "
                    "run; target: at most 1"])


def ensure_command(command):
    """Installs the Debian package of the same name as `command` when it is missing."""
    if shutil.which(command):
        return
    log(f"installing {command} with apt-get")
    subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", command],
                   check=True, env={**os.environ, "DEBIAN_FRONTEND": "noninteractive"})


def instructions(command, env=None):
    """A process's instructions as valgrind counts them: the same from run to run whatever else the
    machine does, where times on a shared machine vary by a fifth."""
    process = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                              *command], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             env={**os.environ, **(env or {})}, check=False)
    errors = process.stderr.decode(errors="replace")
    found = re.search(r"Collected : (\d+)", errors)
    if process.returncode != 0 or not found:
        raise RuntimeError(f"{' '.join(command)} under valgrind failed:\n{errors}")
    return int(found.group(1))


def measure_work(bench):
    """Cold runs as the speed measure makes them, counted in instructions; both commands of a page
    run at once, since a count does not depend on what else runs."""
    ensure_command("valgrind")
    rows = []
    for page in PAGES:
        picture = bench.page(page.name)
        ours = [bench.convert_tool, "-o", os.path.join(bench.folder, f"{page.name}.work.txt"),
                "--lang", page.tessavo_lang, "--jobs", "1", picture]
        theirs = ["tesseract", picture, os.path.join(bench.folder, f"{page.name}.work"), "-l",
                  page.tesseract_lang]
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            counted = list(pool.map(lambda command: instructions(command, {"OMP_THREAD_LIMIT": "1"}),
                                    [ours, theirs]))
        rows.append([page.name, f"{counted[0] / 1e9:.2f}", f"{counted[1] / 1e9:.2f}",
                     f"{counted[0] / counted[1]:.2f}"])
        log(f"counted the instructions of {page.name}")
    return Section("Instructions per page in a cold run (valgrind): tessavo-convert (orientation, "
                   "deskew, recognition) against the tesseract command (recognition only)",
                   ["page", "ours (billions)", "tesseract (billions)", "ratio"], rows,
                   ["one run each, counted by valgrind's callgrind: unlike times, the same in every "
                    "run; work done in the kernel (page faults) is not counted; target: at most 1"])


def measure_warm(bench):
    """A page's own cost once the models are loaded, as in the desktop program, which keeps its
    recognisers: a run on three copies of the page less a run on one, halved; the same for the
    tesseract command given a list of pictures."""
    rows = []
    for name in ["english", "english-24bit-bmp", "photo"]:
        page = next(page for page in PAGES if page.name == name)
        picture = bench.page(name)
        copies = []
        for n in range(3):
            copy = os.path.join(bench.folder, f"{name}.copy{n}{os.path.splitext(picture)[1]}")
            shutil.copyfile(picture, copy)
            copies.append(copy)
        cost = {"tessavo": [], "tesseract": []}
        for rep in range(bench.reps):
            for who in (["tessavo", "tesseract"] if rep % 2 == 0 else ["tesseract", "tessavo"]):
                if who == "tessavo":
                    output = os.path.join(bench.folder, f"{name}.warm.txt")
                    one = bench.tessavo(page, output, 1, copies[:1])
                    three = bench.tessavo(page, output, 1, copies)
                else:
                    base = os.path.join(bench.folder, f"{name}.warm")
                    one = bench.tesseract(page, base, copies[:1])
                    three = bench.tesseract(page, base, copies)
                cost[who].append(Run((three[0] - one[0]) / 2, (three[1] - one[1]) / 2, ""))
        ours, theirs = cost["tessavo"], cost["tesseract"]
        rows.append([name, f"{statistics.median(r.cpu for r in ours):.2f}",
                     f"{statistics.median(r.cpu for r in theirs):.2f}",
                     f"{median_ratio(ours, theirs, 'cpu'):.2f}",
                     f"{statistics.median(r.wall for r in ours):.2f}",
                     f"{statistics.median(r.wall for r in theirs):.2f}",
                     f"{median_ratio(ours, theirs, 'wall'):.2f}"])
        log(f"warm runs of {name}")
    return Section("Time per page with the models loaded (a run on 3 copies less a run on 1, "
                   "halved): orientation, deskew and recognition against recognition alone",
                   ["page", "ours CPU s", "tesseract CPU s", "CPU ratio", "ours wall s",
                    "tesseract wall s", "wall ratio"], rows,
                   [f"medians of {bench.reps} interleaved runs; target: at most 1"])


def measure_cer(bench):
    rows = []
    for page in PAGES:
        runs = bench.recognitions()[page.name]
        rows.append([page.name,
                     f"{cer(page.text(), runs['tessavo'][-1].output):.3f}",
                     f"{cer(page.text(), runs['tesseract'][-1].output):.3f}"])
    return Section("Character error rate against the known text (spaces collapsed)",
                   ["page", "tessavo", "tesseract"], rows,
                   ["the table's text is read row by row; a reader that goes column by column "
                    "scores worse there"])


def cells_found(text):
    """How many of the table's cells the text holds as words of their own, wherever they stand."""
    cells = collections.Counter(cell for row in TABLE for cell in row)
    return sum((cells & collections.Counter(text.split())).values())


def docx_tables(path):
    """The rows of every table in a DOCX, read with python-docx."""
    import docx  # python3-docx, installed by scripts/packages.txt
    return [[[cell.text for cell in row.cells] for row in table.rows]
            for table in docx.Document(path).tables]


def measure_table(bench):
    total = sum(len(row) for row in TABLE)
    rows = []
    for name in ["table", "table-plain"]:
        page = next(page for page in PAGES if page.name == name)
        text = os.path.join(bench.folder, f"{name}.tessavo-cells.txt")
        bench.tessavo(page, text)
        theirs = os.path.join(bench.folder, f"{name}.cells")
        bench.tesseract(page, theirs)
        ours = os.path.join(bench.folder, f"{name}.tessavo.docx")
        bench.tessavo(page, ours)
        tables = docx_tables(ours)
        known = {cell for row in TABLE for cell in row}
        in_table = sum(1 for table in tables for row in table for cell in row
                       if cell.strip() in known)
        rows.append([name, f"{cells_found(read(text))} of {total}",
                     f"{cells_found(read(theirs + '.txt'))} of {total}",
                     f"{len(tables)} table(s), {in_table} of {total} cells in them"])
        log(f"read the cells of {name}")
    return Section("A table of 8 rows and 3 columns, ruled and plain: cells found in the text, "
                   "and the tables of our DOCX",
                   ["page", "tessavo text", "tesseract text", "tessavo DOCX"], rows,
                   ["a cell counts in the text when it stands there as a word of its own"])


def pdf_images(path):
    """The images of a PDF as pdfimages lists them, e.g. 'gray 1-bit ccitt'."""
    listing = subprocess.run(["pdfimages", "-list", path], check=True,
                             capture_output=True).stdout.decode().splitlines()[2:]
    kinds = []
    for line in listing:
        color, _, bits, encoding = line.split()[5:9]
        kinds.append(f"{color} {bits}-bit {encoding}")
    return ", ".join(kinds)


def rendered_legibility(bench, page, pdf, name):
    """How legible the PDF's page is as a viewer shows it: rendered at 300 dpi by poppler, the
    character error rate of the tesseract command on the rendering (its text, not the PDF's text
    layer) and the PSNR of the rendering against the page drawn."""
    shown = os.path.join(bench.folder, name)
    subprocess.run(["pdftoppm", "-r", str(DPI), "-singlefile", "-png", pdf, shown], check=True)
    subprocess.run(["tesseract", shown + ".png", shown, "-l", page.tesseract_lang],
                   check=True, capture_output=True, env={**os.environ, "OMP_THREAD_LIMIT": "1"})
    compared = subprocess.run(["compare", "-metric", "PSNR", bench.page(page.name),
                               shown + ".png", "null:"], capture_output=True)
    try:
        psnr = f"{float(compared.stderr.decode().split()[0]):.1f}"
    except (IndexError, ValueError):
        psnr = "?"
    return cer(page.text(), read(shown + ".txt")), psnr


def measure_pdf(bench):
    ensure_command("ocrmypdf")
    rows = []
    for name in ["english", "english-24bit-bmp", "table", "table-plain", "photo", "colour-letter"]:
        page = next(page for page in PAGES if page.name == name)
        ours = os.path.join(bench.folder, f"{name}.tessavo.pdf")
        archive = os.path.join(bench.folder, f"{name}.tessavo-pdfa.pdf")
        theirs = os.path.join(bench.folder, f"{name}.ocrmypdf.pdf")
        bench.tessavo(page, ours)
        bench.run([bench.convert_tool, "-o", archive, "--pdfa", "--lang", page.tessavo_lang,
                   bench.page(name)])
        bench.run(["ocrmypdf", "-q", "-l", page.tesseract_lang, bench.page(name), theirs])
        text = pdf_text(ours)
        ours_cer, ours_psnr = rendered_legibility(bench, page, ours, f"{name}.tessavo.shown")
        theirs_cer, theirs_psnr = rendered_legibility(bench, page, theirs, f"{name}.ocrmypdf.shown")
        ours_size, theirs_size = os.path.getsize(ours), os.path.getsize(theirs)
        rows.append([name, f"{ours_size / 1024:.0f}", f"{os.path.getsize(archive) / 1024:.0f}",
                     f"{theirs_size / 1024:.0f}", f"{ours_size / theirs_size:.2f}",
                     f"{cer(page.text(), text):.3f}", f"{ours_cer:.3f}", f"{theirs_cer:.3f}",
                     ours_psnr, theirs_psnr, pdf_images(ours)])
        log(f"wrote the PDFs of {name}")
    return Section("Searchable PDF size: tessavo-convert against ocrmypdf's default output",
                   ["page", "ours KiB", "ours PDF/A KiB", "ocrmypdf KiB", "ratio",
                    "CER of our text layer", "CER read from our page", "CER read from theirs",
                    "PSNR ours dB", "PSNR theirs dB", "our images"], rows,
                   ["target: every page at most ocrmypdf's size at the same legibility, a text "
                    "page at most 0.2 of it",
                    "legibility: each PDF's page rendered at 300 dpi (pdftoppm), read by the "
                    "tesseract command (CER against the page's known text: what a reader of the "
                    "picture sees, not the text layer), and its PSNR against the page drawn "
                    "(ImageMagick's compare); a mixed-raster page (a JPEG image at half the "
                    "resolution and a 1-bit stencil) draws its letters sharper than any JPEG"])


def pdf_text(path):
    return subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], check=True,
                          capture_output=True).stdout.decode()


def measure_parallel(bench):
    page = next(page for page in PAGES if page.name == "english")
    sets = {"text, skewed, turned, photo": ["english", "english-skewed", "english-turned", "photo"],
            "four pages of text": ["english", "german", "english-skewed", "english-turned"]}
    jobs = os.cpu_count() or 1
    rows = []
    for (pages, names), (kind, read_output) in itertools.product(
            sets.items(), [("txt", read), ("pdf", pdf_text)]):
        pictures = [bench.page(name) for name in names]
        runs = {1: [], jobs: []}
        for rep in range(bench.reps):
            for n in ([1, jobs] if rep % 2 == 0 else [jobs, 1]):
                output = os.path.join(bench.folder, f"four.jobs{n}.{kind}")
                wall, cpu = bench.tessavo(page, output, n, pictures)
                runs[n].append(Run(wall, cpu, read_output(output)))
            log(f"{pages} as {kind}, run {rep + 1} of {bench.reps}")
        serial, parallel = runs[1], runs[jobs]
        identical = all(a.output == b.output for a, b in zip(serial, parallel))
        speedup = statistics.median(a.wall / b.wall for a, b in zip(serial, parallel))
        rows.append([pages, kind, f"{statistics.median(r.wall for r in serial):.2f}",
                     f"{statistics.median(r.wall for r in parallel):.2f}", f"{speedup:.2f}",
                     f"{statistics.median(r.cpu for r in serial):.2f}",
                     f"{statistics.median(r.cpu for r in parallel):.2f}",
                     "yes" if identical else "NO"])
    return Section(f"Four A4 pages in one tessavo-convert run: --jobs 1 against --jobs {jobs} on "
                   f"{jobs} cores",
                   ["pages", "format", "jobs 1 wall s", f"jobs {jobs} wall s", "speed-up",
                    "jobs 1 CPU s",
                    f"jobs {jobs} CPU s", "same text"], rows,
                   ["the text is the whole text file, the PDF's its text layer (pdftotext); a page is "
                    "the unit of work, so pages of unequal cost (a photo page takes half a text "
                    "page's time) leave a core idle at the end; target: a speed-up of at least 1.8 "
                    "on 2 cores"])


MEASURES = {
    "speed": measure_speed,
    "work": measure_work,
    "warm": measure_warm,
    "cer": measure_cer,
    "table": measure_table,
    "pdf": measure_pdf,
    "parallel": measure_parallel,
}


# --- Report ---

def print_section(section):
    print(f"\n## {section.title}\n")
    widths = [max(len(str(row[n])) for row in [section.header, *section.rows])
              for n in range(len(section.header))]
    for row in [section.header, ["-" * width for width in widths], *section.rows]:
        print("| " + " | ".join(str(cell).ljust(width) for cell, width in zip(row, widths)) + " |")
    for note in section.notes:
        print(f"\n{note}")


def machine_load():
    one, five, _ = os.getloadavg()
    return f"load average {one:.1f} (1 min), {five:.1f} (5 min) on {os.cpu_count()} cores"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"),
                        help="the build folder holding bin/tessavo-convert (default: build)")
    parser.add_argument("--reps", type=int, default=3, help="runs of each command (default: 3)")
    parser.add_argument("--only", default=",".join(MEASURES),
                        help="measures to run, separated by commas: " + ", ".join(MEASURES))
    parser.add_argument("--keep", help="draw the pages and write the outputs into this folder")
    options = parser.parse_args()
    chosen = [name.strip() for name in options.only.split(",") if name.strip()]
    unknown = [name for name in chosen if name not in MEASURES]
    if unknown or options.reps < 1:
        parser.error(f"unknown measure {', '.join(unknown)}" if unknown else "--reps must be 1 "
                     "or more")
    for tool in ["convert", "tesseract", "pdftotext"]:
        if not shutil.which(tool):
            sys.exit(f"compare_recognition: {tool} is missing; run ./test.sh once or install the "
                     "packages of scripts/packages.txt")
    build = os.path.abspath(options.build)
    if not os.access(os.path.join(build, "bin", "tessavo-convert"), os.X_OK):
        sys.exit(f"compare_recognition: no {build}/bin/tessavo-convert; build it first")

    folder = options.keep or tempfile.mkdtemp(prefix="compare-recognition-")
    os.makedirs(folder, exist_ok=True)
    bench = Bench(build, options.reps, folder)
    print(f"# Recognition compared ({time.strftime('%Y-%m-%d %H:%M')})\n")
    print(f"At the start: {machine_load()}.")
    try:
        for name in chosen:
            print_section(MEASURES[name](bench))
            sys.stdout.flush()
    finally:
        if not options.keep:
            shutil.rmtree(folder, ignore_errors=True)
    print(f"\nAt the end: {machine_load()}.")


if __name__ == "__main__":
    main()
