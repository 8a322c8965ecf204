#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""How closely Tessavo's DOCX and RTF look like the page they were recognised from. Run by hand,
not by test.sh, after building (the default preset builds build/):

    bench/fidelity.py [--build build] [--keep DIR] [--only letter,report,invoice,poems]

Each page is drawn here (A4 at 300 dpi, Liberation Serif and Sans, which LibreOffice sets for
Times New Roman and Arial) with every word's box, line, weight and colour known. tessavo-convert
recognises the picture into DOCX and RTF; LibreOffice headless prints each document to PDF,
pdftoppm makes it a picture at the page's resolution, and the tesseract command reads that
picture with word boxes (TSV). The words read back are matched with the drawn ones in order:

- in order: drawn words found again in the same order (a longest common subsequence);
- within 3 mm: of those, the ones whose centre lies within 3 mm of the drawn one's, the printed
  page scaled to the drawn page's size;
- line breaks: drawn line ends whose two words (the last of the line, the first of the next)
  both came back and lie on different lines of the printed page, and drawn words side by side
  on one line that stay on one line;
- paragraphs: the document's paragraphs of text (tables left out) against the page's (an
  address with the date beside its first line one, a passage's column one);
- bold, italic and colour: drawn bold, italic and coloured words whose runs in the document are
  bold, italic and of a colour near the drawn one (the RTF read through LibreOffice's DOCX of
  it, by python3-docx).

Needs python3-pil, python3-docx, fonts-liberation2, libreoffice-writer-nogui, poppler-utils and
tesseract-ocr-eng (scripts/packages.txt lists them).
"""

import argparse
import dataclasses
import difflib
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw, ImageFont

DPI = 300
A4 = (2480, 3508)
MM = DPI / 25.4
FONTS = "/usr/share/fonts/truetype/liberation2"


def px(points):
    return points * DPI / 72.0


@dataclasses.dataclass
class Style:
    size: float = 11
    sans: bool = False
    bold: bool = False
    italic: bool = False
    colour: tuple = (0, 0, 0)

    def font(self):
        face = "Sans" if self.sans else "Serif"
        kind = ("Bold" if self.bold else "") + ("Italic" if self.italic else "")
        return ImageFont.truetype(f"{FONTS}/Liberation{face}-{kind or 'Regular'}.ttf",
                                  round(px(self.size)))


@dataclasses.dataclass
class Word:
    text: str
    box: tuple
    line: int
    bold: bool
    colour: tuple
    italic: bool = False


class Page:
    """Draws text as a word processor sets it and keeps every word drawn."""

    def __init__(self, margin_mm=25):
        self.image = Image.new("RGB", A4, "white")
        self.draw = ImageDraw.Draw(self.image)
        self.left = round(margin_mm * MM)
        self.right = A4[0] - self.left
        self.y = round(20 * MM)
        self.words = []
        self.lines = 0
        self.paragraphs = 0

    def _set_line(self, pieces, x, top, size, spacing=None):
        """Draws (text, style, x) pieces on one line whose top is `top`; returns its height."""
        height = px(size * 1.15)
        baseline = top + px(size * 0.891)
        line = self.lines
        self.lines += 1
        for text, style, at in pieces:
            font = style.font()
            self.draw.text((at, baseline), text, font=font, fill=style.colour, anchor="ls")
            box = self.draw.textbbox((at, baseline), text, font=font, anchor="ls")
            self.words.append(Word(text, box, line, style.bold, style.colour, style.italic))
        return height

    def _words(self, runs):
        out = []
        for text, style in runs:
            out += [(word, style) for word in text.split()]
        return out

    def _wrap(self, words, width):
        lines, current, used = [], [], 0
        for word, style in words:
            font = style.font()
            length = font.getlength(word)
            space = font.getlength(" ") if current else 0
            if current and used + space + length > width:
                lines.append(current)
                current, used, space = [], 0, 0
            current.append((word, style, length))
            used += space + length
        if current:
            lines.append(current)
        return lines

    def _place(self, line, left, width, align, last):
        space = line[0][1].font().getlength(" ")
        used = sum(length for _, _, length in line) + space * (len(line) - 1)
        gap = space
        x = left
        if align == "right":
            x = left + width - used
        elif align == "centre":
            x = left + (width - used) / 2
        elif align == "justify" and not last and len(line) > 1:
            gap = space + (width - used) / (len(line) - 1)
        pieces = []
        for word, style, length in line:
            pieces.append((word, style, x))
            x += length + gap
        return pieces

    def space(self, points):
        self.y += px(points)

    def paragraph(self, runs, align="left", before=0, after=6, left=None, width=None):
        """Running text wrapped to the width."""
        self.paragraphs += 1
        self.y += px(before)
        left = self.left if left is None else left
        width = (self.right - left) if width is None else width
        size = runs[0][1].size
        lines = self._wrap(self._words(runs), width)
        for n, line in enumerate(lines):
            self.y += self._set_line(self._place(line, left, width, align, n + 1 == len(lines)),
                                     left, self.y, size)
        self.y += px(after)

    def lines_of(self, texts, style, align="left", before=0, after=6, goes_on=False):
        """Lines broken where given: an address, a signature, a poem; `goes_on`: the lines of the
        paragraph the line before began."""
        self.paragraphs += 0 if goes_on else 1
        self.y += px(before)
        width = self.right - self.left
        for text in texts:
            line = self._wrap([(w, style) for w in text.split()], 10 ** 6)[0]
            self.y += self._set_line(self._place(line, self.left, width, align, True), self.left,
                                     self.y, style.size)
        self.y += px(after)

    def left_right(self, left_text, right_text, style):
        """A line with text at the left and text at the right (a date beside the address)."""
        self.paragraphs += 1
        width = self.right - self.left
        pieces = self._place(self._wrap([(w, style) for w in left_text.split()], 10 ** 6)[0],
                             self.left, width, "left", True)
        pieces += self._place(self._wrap([(w, style) for w in right_text.split()], 10 ** 6)[0],
                              self.left, width, "right", True)
        self.y += self._set_line(pieces, self.left, self.y, style.size)

    def columns(self, left_runs, right_runs, gutter_mm=8, after=6):
        """Two columns of running text side by side."""
        gutter = gutter_mm * MM
        width = (self.right - self.left - gutter) / 2
        top = self.y
        self.paragraph(left_runs, "left", 0, 0, self.left, width)
        bottom = self.y
        self.y = top
        self.paragraph(right_runs, "left", 0, 0, self.left + width + gutter, width)
        self.y = max(bottom, self.y) + px(after)

    def table(self, rows, widths_mm, aligns, style, header_bold=True, before=6, after=10):
        """A ruled table: cells padded by 1.5 mm, the first row bold."""
        self.y += px(before)
        pad = 1.5 * MM
        widths = [w * MM for w in widths_mm]
        height = px(style.size * 1.15) + 2 * pad
        top = self.y
        for r, row in enumerate(rows):
            cell_style = dataclasses.replace(style, bold=header_bold and r == 0)
            pieces = []
            x = self.left
            for text, width, align in zip(row, widths, aligns):
                words = [(w, cell_style) for w in text.split()]
                if words:
                    line = self._wrap(words, 10 ** 6)[0]
                    pieces += self._place(line, x + pad, width - 2 * pad, align, True)
                x += width
            self._set_line(pieces, self.left, self.y + pad, style.size)
            self.y += height
        right = self.left + sum(widths)
        for n in range(len(rows) + 1):
            y = top + n * height
            self.draw.line([(self.left, y), (right, y)], fill="black", width=2)
        x = self.left
        for width in [0] + widths:
            x += width
            self.draw.line([(x, top), (x, self.y)], fill="black", width=2)
        self.y += px(after)


SERIF = Style()
NAVY = (20, 50, 140)
RED = (180, 20, 20)


def letter():
    page = Page()
    page.lines_of(["Penrose & Daughters"], Style(size=20, sans=True, bold=True, colour=NAVY),
                  after=2)
    page.lines_of(["12 Harbour Street · Lindenbridge · LB1 2AA"], Style(size=10, sans=True),
                  after=18)
    page.left_right("Ms Jane Ashdown", "14 March 2024", SERIF)
    page.lines_of(["Flat 4, 27 Orchard Road", "Lindenbridge", "LB2 5RW"], SERIF, after=16,
                  goes_on=True)
    page.paragraph([("Dear Ms Ashdown,", SERIF)], after=8)
    page.paragraph([("Thank you for your order of the fifth of March. We are pleased to confirm "
                     "that the goods listed below have been dispatched today and should reach "
                     "you within three working days. Please check the parcel when it arrives "
                     "and let us know at once if anything is missing or damaged.", SERIF)],
                   align="justify", after=8)
    page.paragraph([("The invoice is enclosed; payment is due within thirty days. ", SERIF),
                    ("Please quote your order number", dataclasses.replace(SERIF, bold=True)),
                    (" with any payment.", SERIF)], after=4)
    page.table([["Item", "Quantity", "Price", "Total"],
                ["Oak shelf", "2", "45.00", "90.00"],
                ["Brass hooks", "12", "1.50", "18.00"],
                ["Wall plugs", "40", "0.10", "4.00"],
                ["Delivery", "1", "6.50", "6.50"]],
               [60, 30, 30, 30], ["left", "right", "right", "right"], SERIF)
    page.paragraph([("Yours sincerely,", SERIF)], after=30)
    page.lines_of(["Thomas Penrose", "Manager"], SERIF)
    return page


def report():
    page = Page()
    heading = Style(size=18, sans=True, bold=True)
    sub = Style(size=13, sans=True, bold=True, colour=RED)
    page.lines_of(["Annual Report of the Lindenbridge Library"], heading, after=10)
    page.lines_of(["Summary"], sub, before=6, after=4)
    page.paragraph([("The library lent more books this year than in any year before, and its "
                     "reading room was open on six days of every week. Visitors came from all "
                     "parts of the town, and many of them brought their children to the new "
                     "hour of stories on Saturday mornings.", SERIF)], after=8)
    page.lines_of(["Two branches compared"], sub, before=6, after=4)
    page.columns([("The branch in the old town keeps the collection of local history, the maps "
                   "of the harbour and the letters of its merchants, read by students and by "
                   "families who look for their ancestors.", SERIF)],
                 [("The branch by the station lends most of the new books and the films, and "
                   "its long opening hours suit the people who travel to work in the city and "
                   "come back late in the evening.", SERIF)])
    page.lines_of(["Plans for next year"], sub, before=6, after=4)
    page.paragraph([("A room for quiet study will open in the spring, and the catalogue will "
                     "be searched from home. ", SERIF),
                    ("Volunteers are welcome.", dataclasses.replace(SERIF, italic=True))],
                   after=8)
    return page


def invoice():
    page = Page()
    page.lines_of(["INVOICE"], Style(size=22, sans=True, bold=True, colour=NAVY), align="right",
                  after=8)
    page.lines_of(["Invoice number 2024-0311", "Date 11 March 2024"], SERIF, align="right",
                  after=14)
    page.lines_of(["Bill to:", "Orchard Garden Centre", "3 Mill Lane", "Lindenbridge LB4 9QT"],
                  SERIF, after=14)
    page.table([["Description", "Hours", "Rate", "Amount"],
                ["Hedge cutting", "6", "28.00", "168.00"],
                ["Lawn care", "4", "25.00", "100.00"],
                ["Tree survey", "2", "60.00", "120.00"],
                ["Materials", "1", "42.50", "42.50"],
                ["Total", "", "", "430.50"]],
               [70, 25, 30, 35], ["left", "right", "right", "right"], SERIF, after=14)
    page.paragraph([("Payment within thirty days to the account shown overleaf. Thank you for "
                     "your business.", SERIF)])
    return page


def poems():
    page = Page()
    title = Style(size=16, bold=True)
    page.lines_of(["Evening on the Harbour"], title, align="centre", after=8)
    page.lines_of(["The boats come home before the light,",
                   "their sails grown grey against the hill;",
                   "the gulls go quiet one by one,",
                   "and all the harbour town is still."], SERIF, align="centre", after=14)
    page.lines_of(["Winter Morning"], title, align="centre", before=6, after=8)
    page.lines_of(["Frost on the window, ferns of white,",
                   "a kettle singing on the stove,",
                   "and in the garden, black on snow,",
                   "a blackbird looking for its love."], SERIF, align="centre", after=14)
    page.lines_of(["M. Ellery"], dataclasses.replace(SERIF, italic=True), align="right")
    return page


VERBOSE = False
PAGES = {"letter": letter, "report": report, "invoice": invoice, "poems": poems}


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"{command[0]} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stdout


def read_words(picture):
    """The tesseract command's words of a picture with their boxes and lines."""
    tsv = run(["tesseract", picture, "-", "--dpi", str(DPI), "-l", "eng", "tsv"])
    words = []
    for row in tsv.splitlines()[1:]:
        fields = row.split("\t")
        if len(fields) < 12 or fields[0] != "5" or not fields[11].strip():
            continue
        left, top, width, height = map(int, fields[6:10])
        line = (int(fields[2]), int(fields[3]), int(fields[4]))
        words.append(Word(fields[11], (left, top, left + width, top + height), line, False,
                          (0, 0, 0)))
    return words


def printed_picture(document, work):
    """The document as LibreOffice prints it, as a picture of the page's resolution."""
    profile = f"file://{work}/lo-profile"
    run(["soffice", f"-env:UserInstallation={profile}", "--headless", "--convert-to", "pdf",
         "--outdir", work, document])
    pdf = os.path.splitext(document)[0] + ".pdf"
    stem = os.path.splitext(document)[0] + "-printed"
    run(["pdftoppm", "-r", str(DPI), "-png", "-f", "1", "-l", "1", "-singlefile", pdf, stem])
    return stem + ".png"


def normal(text):
    return re.sub(r"[^\w·&]", "", text).lower()


def centre(box):
    return ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)


def compare(drawn, printed, size):
    """Matches the printed words with the drawn ones in order and measures their places."""
    a = [normal(w.text) for w in drawn]
    b = [normal(w.text) for w in printed]
    matcher = difflib.SequenceMatcher(None, a, b, autojunk=False)
    pairs = {}
    for block in matcher.get_matching_blocks():
        for k in range(block.size):
            pairs[block.a + k] = block.b + k
    scale_x = A4[0] / size[0]
    scale_y = A4[1] / size[1]
    near = 0
    for i, j in pairs.items():
        dx = centre(drawn[i].box)[0] - centre(printed[j].box)[0] * scale_x
        dy = centre(drawn[i].box)[1] - centre(printed[j].box)[1] * scale_y
        if (dx * dx + dy * dy) ** 0.5 <= 3 * MM:
            near += 1
        elif VERBOSE:
            print(f"    {drawn[i].text} off by {dx / MM:+.1f} mm, {dy / MM:+.1f} mm")
    breaks = kept = joins = joined = 0
    missed = []
    for i in range(len(drawn) - 1):
        if i not in pairs or i + 1 not in pairs:
            continue
        same_printed = printed[pairs[i]].line == printed[pairs[i + 1]].line
        if drawn[i].line != drawn[i + 1].line:
            breaks += 1
            kept += not same_printed
            if same_printed:
                missed.append(f"{drawn[i].text} | {drawn[i + 1].text}")
        else:
            joins += 1
            joined += same_printed
            if not same_printed:
                missed.append(f"{drawn[i].text} {drawn[i + 1].text} (parted)")
    if VERBOSE:
        for line in missed:
            print("   ", line)
    return {"words": len(drawn), "in order": len(pairs), "within 3 mm": near,
            "breaks": breaks, "breaks kept": kept, "joins": joins, "joins kept": joined}


def styled_words(docx_path):
    """(word, bold, colour, italic) of every word of the document's runs, tables included."""
    import docx
    document = docx.Document(docx_path)
    paragraphs = list(document.paragraphs)
    for table in document.tables:
        for row in table.rows:
            for cell in row.cells:
                paragraphs += cell.paragraphs
    words = []
    for paragraph in paragraphs:
        for r in paragraph.runs:
            colour = None
            if r.font.color is not None and r.font.color.type is not None and r.font.color.rgb:
                colour = tuple(int(str(r.font.color.rgb)[k:k + 2], 16) for k in (0, 2, 4))
            bold = bool(r.bold) or bool(paragraph.style.font.bold)
            italic = bool(r.italic) or bool(paragraph.style.font.italic)
            for word in r.text.split():
                words.append((normal(word), bold, colour, italic))
    return words


def paragraph_count(docx_path):
    """The document's paragraphs of text outside its tables."""
    import docx
    return sum(1 for p in docx.Document(docx_path).paragraphs if p.text.strip())


def emphasis(drawn, docx_path):
    found = styled_words(docx_path)
    bold = bold_found = coloured = colour_found = false_bold = 0
    italic = italic_found = false_italic = 0
    lookup = {}
    for word, is_bold, colour, is_italic in found:
        lookup.setdefault(word, []).append((is_bold, colour, is_italic))
    for w in drawn:
        seen = lookup.get(normal(w.text))
        if not seen:
            continue
        is_bold, colour, is_italic = seen.pop(0) if len(seen) > 1 else seen[0]
        if w.italic:
            italic += 1
            italic_found += is_italic
        elif is_italic:
            false_italic += 1
        if w.bold:
            bold += 1
            bold_found += is_bold
        elif is_bold:
            false_bold += 1
        if w.colour != (0, 0, 0):
            coloured += 1
            colour_found += colour is not None and max(
                abs(c - d) for c, d in zip(colour, w.colour)) <= 64
    return {"bold": bold, "bold found": bold_found, "bold wrongly": false_bold,
            "italic": italic, "italic found": italic_found, "italic wrongly": false_italic,
            "coloured": coloured, "colour found": colour_found}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build")
    parser.add_argument("--keep", help="keep the pictures and documents in this folder")
    parser.add_argument("--only", default=",".join(PAGES))
    parser.add_argument("--verbose", action="store_true",
                        help="name the line breaks lost and the lines parted")
    args = parser.parse_args()
    global VERBOSE
    VERBOSE = args.verbose
    convert = os.path.abspath(os.path.join(args.build, "bin", "tessavo-convert"))
    if not os.access(convert, os.X_OK):
        sys.exit(f"{convert} not found: build first")
    for tool in ("soffice", "pdftoppm", "tesseract"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} not found: run scripts/install-deps.sh")
    work = os.path.abspath(args.keep) if args.keep else tempfile.mkdtemp(prefix="fidelity-")
    os.makedirs(work, exist_ok=True)
    totals = {}
    print(f"{'page':8} {'format':6} {'in order':>9} {'within 3mm':>11} {'breaks kept':>12} "
          f"{'joins kept':>11} {'bold':>7} {'italic':>7} {'colour':>7} {'paragraphs':>10}")
    for name in args.only.split(","):
        page = PAGES[name]()
        picture = os.path.join(work, f"{name}.png")
        page.image.save(picture, dpi=(DPI, DPI))
        for kind in ("docx", "rtf"):
            document = os.path.join(work, f"{name}.{kind}")
            run([convert, "--lang", "English (UK)", "-j", "1", "-o", document, picture])
            printed = printed_picture(document, work)
            with Image.open(printed) as image:
                size = image.size
            result = compare(page.words, read_words(printed), size)
            docx_path = document
            if kind == "rtf":
                # LibreOffice reads the RTF; its DOCX of it says what it found.
                run(["soffice", f"-env:UserInstallation=file://{work}/lo-profile", "--headless",
                     "--convert-to", "docx:MS Word 2007 XML", "--outdir",
                     os.path.join(work, "rtf-read"), document])
                docx_path = os.path.join(work, "rtf-read", f"{name}.docx")
            result.update(emphasis(page.words, docx_path))
            result["paragraphs"] = page.paragraphs
            result["paragraphs found"] = paragraph_count(docx_path)
            for key, value in result.items():
                totals[key] = totals.get(key, 0) + value
            print(f"{name:8} {kind:6} {result['in order']:4}/{result['words']:<4} "
                  f"{result['within 3 mm']:6}/{result['in order']:<4} "
                  f"{result['breaks kept']:7}/{result['breaks']:<4} "
                  f"{result['joins kept']:6}/{result['joins']:<4} "
                  f"{result['bold found']:3}/{result['bold']:<3} "
                  f"{result['italic found']:3}/{result['italic']:<3} "
                  f"{result['colour found']:3}/{result['coloured']:<3} "
                  f"{result['paragraphs found']:4}/{result['paragraphs']:<3}")
    t = totals

    def share(a, b):
        return f"{100.0 * t[a] / t[b]:.1f} %" if t[b] else "-"

    print(f"\nall pages: words in order {share('in order', 'words')}, within 3 mm "
          f"{share('within 3 mm', 'in order')}, line breaks kept {share('breaks kept', 'breaks')}"
          f", words of a line kept together {share('joins kept', 'joins')}, bold found "
          f"{share('bold found', 'bold')} ({t['bold wrongly']} words bold that are not), "
          f"italic found {share('italic found', 'italic')} ({t['italic wrongly']} words italic "
          f"that are not), colour found {share('colour found', 'coloured')}, paragraphs "
          f"{t['paragraphs found']} for {t['paragraphs']} drawn")
    if not args.keep:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
