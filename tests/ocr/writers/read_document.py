#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a document the way other programs do and prints what it holds as JSON.

    read_document.py docx|xlsx|rtf|pdf|pdfa|html FILE

docx: python-docx; xlsx: openpyxl, and the shared strings as Excel shows them; pdf: poppler's
pdftotext, pdfinfo (the document information under "info") and pdfimages; html: Python's HTML
parser, the file read as the charset its meta element declares; rtf: a small reader below that
follows the RTF rules (groups, destinations, \\uN with \\uc skipping, \\'hh). docx, rtf and
html give their paragraphs outside tables and their tables, each as rows of cell texts.
pdfa: the structure PDF/A-2b asks for as pikepdf (over qpdf) finds it, the ICC profile as
Little CMS (Pillow's ImageCms) reads it, and whether Ghostscript renders every page.
Run with Debian's /usr/bin/python3, which sees python3-docx and python3-openpyxl.
"""
import json
import re
import subprocess
import sys


def docx_runs(paragraph):
    """The paragraph's runs of text with their type, as python-docx reads them."""
    runs = []
    for run in paragraph.runs:
        colour = None
        if run.font.color is not None and run.font.color.type is not None:
            colour = str(run.font.color.rgb)
        runs.append({"text": run.text, "bold": bool(run.bold), "italic": bool(run.italic),
                     "font": run.font.name, "colour": colour})
    return runs


def docx_format(paragraph):
    """Alignment, spacing (twips), indent and tab stops of a paragraph."""
    form = paragraph.paragraph_format
    alignment = form.alignment
    line = form.line_spacing
    return {"align": {None: "left", 0: "left", 1: "centre", 2: "right", 3: "justify"}.get(
                None if alignment is None else int(alignment), str(alignment)),
            "space_before": form.space_before.twips if form.space_before is not None else None,
            "space_after": form.space_after.twips if form.space_after is not None else None,
            "line": line.twips if hasattr(line, "twips") else line,
            "indent": form.left_indent.twips if form.left_indent is not None else None,
            "tabs": [{"pos": tab.position.twips, "align": str(tab.alignment).split(".")[-1]
                      .split(" ")[0].lower()} for tab in form.tab_stops]}


def read_docx(path):
    import docx
    from docx.enum.section import WD_SECTION
    from docx.oxml.ns import qn
    document = docx.Document(path)
    paragraphs = []
    section = 0  # the section a paragraph belongs to: one ends with each paragraph's w:sectPr
    for paragraph in document.paragraphs:
        sizes = [run.font.size.pt for run in paragraph.runs if run.font.size is not None]
        column_break = any(br.get(qn("w:type")) == "column"
                           for br in paragraph._p.iter(qn("w:br")))
        text = paragraph.text
        # python-docx reads a column break as a line's end: the break is told apart below.
        if column_break and text.startswith("\n"):
            text = text[1:]
        paragraphs.append({"text": text, "sizes": sizes, "runs": docx_runs(paragraph),
                           "section": section, "column_break": column_break,
                           **docx_format(paragraph)})
        properties = paragraph._p.pPr
        if properties is not None and properties.find(qn("w:sectPr")) is not None:
            section += 1

    def columns(section):
        cols = section._sectPr.find(qn("w:cols"))
        return int(cols.get(qn("w:num"), "1")) if cols is not None else 1

    sections = [{"width": section.page_width.twips if section.page_width else None,
                 "height": section.page_height.twips if section.page_height else None,
                 "columns": columns(section),
                 "continuous": section.start_type == WD_SECTION.CONTINUOUS,
                 "right_to_left": section._sectPr.find(qn("w:bidi")) is not None}
                for section in document.sections]
    tables = [[[cell.text for cell in row.cells] for row in table.rows]
              for table in document.tables]
    cells = [[[{"text": cell.text, "align": docx_format(cell.paragraphs[0])["align"],
                "bold": [run["bold"] for run in docx_runs(cell.paragraphs[0])]}
               for cell in row.cells] for row in table.rows] for table in document.tables]
    return {"paragraphs": paragraphs, "sections": sections, "tables": tables,
            "table_cells": cells}


def read_xlsx(path):
    import io
    import openpyxl
    # openpyxl judges a file by its name; a file object lets any name through.
    book = openpyxl.load_workbook(io.BytesIO(open(path, "rb").read()))
    sheets = []
    for sheet in book.worksheets:
        rows = []
        for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row):
            rows.append([cell.value for cell in row])
        # Trailing empty cells say nothing; keep rows as long as their last value.
        rows = [row[:max([i + 1 for i, v in enumerate(row) if v is not None], default=0)]
                for row in rows]
        sheets.append({"name": sheet.title, "rows": rows,
                       "number_formats": [[cell.number_format for cell in row]
                                          for row in sheet.iter_rows()]})
    return {"sheets": sheets, "strings": excel_strings(path)}


def excel_strings(path):
    """The shared strings as Excel and LibreOffice show them: each escape _xHHHH_ of spreadsheet
    text is the character U+HHHH there, while openpyxl leaves it as written."""
    import xml.etree.ElementTree as ElementTree
    import zipfile
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    with zipfile.ZipFile(path) as package:
        if "xl/sharedStrings.xml" not in package.namelist():
            return []
        table = ElementTree.fromstring(package.read("xl/sharedStrings.xml"))
    return [re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)),
                   "".join(t.text or "" for t in item.iter(main + "t")))
            for item in table.findall(main + "si")]


DESTINATIONS = {"fonttbl", "colortbl", "stylesheet", "info", "generator", "pict", "header",
                "footer", "listtable", "listoverridetable", "rsidtbl", "xmlnstbl"}


def read_rtf(path):
    data = open(path, "rb").read()
    if any(byte > 0x7F for byte in data):
        raise SystemExit("the RTF holds bytes above 7-bit ASCII")
    text = data.decode("ascii")
    if not text.startswith("{\\rtf1"):
        raise SystemExit("not an RTF document")
    token = re.compile(r"\\([a-zA-Z]+)(-?\d+)? ?|\\'([0-9a-fA-F]{2})|\\(.)|([{}])|([\r\n]+)|([^\\{}\r\n]+)",
                       re.S)
    # The font and colour tables, read before the body's walk skips them as destinations.
    fonts = dict(re.findall(r"\\f(\d+)\\f[a-z]+(?:\\fcharset\d+)? ?([^;{}]+);", text))
    colours = [None]
    table_match = re.search(r"\{\\colortbl;([^}]*)\}", text)
    if table_match:
        for entry in table_match.group(1).split(";")[:-1]:
            values = dict(re.findall(r"\\(red|green|blue)(\d+)", entry))
            colours.append("%02X%02X%02X" % tuple(int(values.get(k, 0))
                                                  for k in ("red", "green", "blue")))
    stack = []
    state = {"skip": False, "uc": 1, "fs": 24, "b": False, "i": False, "f": "0", "cf": 0}
    paragraph_state = {}
    styled = []  # (character, its type) of the paragraph or cell being read
    cells = []  # the current table's rows of cells with their alignment and runs

    def reset_paragraph():
        paragraph_state.clear()
        paragraph_state.update({"align": "left", "space_before": 0, "space_after": 0,
                                "line": 0, "indent": 0, "tabs": []})

    reset_paragraph()

    def runs_of(pieces):
        runs = []
        for char, style in pieces:
            if runs and runs[-1]["style"] == style:
                runs[-1]["text"] += char
            else:
                runs.append({"text": char, "style": style})
        return [{"text": r["text"], "bold": r["style"][0], "italic": r["style"][1],
                 "font": fonts.get(r["style"][2]), "colour": r["style"][3]} for r in runs]
    paragraphs, sections = [], [{}]
    # Tables: rows of cells, each row from \trowd to \row; rows with no paragraph between them
    # make one table.
    tables, row, table_open = [], None, False
    table_cells = []
    current, pending_skip, units = [], 0, []
    depth = 0
    column_break = False  # a \\column before the paragraph being read

    def style():
        return (state["b"], state["i"], state["f"],
                colours[state["cf"]] if 0 < state["cf"] < len(colours) else None)

    def flush_units():
        if units:
            decoded = (bytes(b for u in units for b in u.to_bytes(2, "big"))
                       .decode("utf-16-be", errors="replace"))
            current.append(decoded)
            styled.extend((char, style()) for char in decoded)
            units.clear()

    def emit(chars):
        nonlocal pending_skip
        for char in chars:
            if pending_skip > 0:
                pending_skip -= 1
                continue
            flush_units()
            current.append(char)
            styled.append((char, style()))

    first_in_group = False
    for match in token.finditer(text):
        word, number, hexa, symbol, brace, newline, plain = match.groups()
        if brace == "{":
            stack.append(dict(state))
            depth += 1
            first_in_group = True
            continue
        if brace == "}":
            state = stack.pop()
            depth -= 1
            first_in_group = False
            continue
        starts_group = first_in_group
        first_in_group = False
        if newline:
            continue
        if symbol == "*" and starts_group:
            state["skip"] = True
            continue
        if word and starts_group and word in DESTINATIONS:
            state["skip"] = True
        if state["skip"]:
            continue
        if word:
            value = int(number) if number is not None else None
            if word == "u":
                pending_skip = 0
                units.append(value & 0xFFFF)
                pending_skip = state["uc"]
            elif word == "uc":
                state["uc"] = value
            elif word == "fs":
                state["fs"] = value
            elif word == "plain":
                state.update({"fs": 24, "b": False, "i": False, "f": "0", "cf": 0})
            elif word in ("b", "i"):
                state[word] = value != 0
            elif word == "f":
                state["f"] = str(value)
            elif word == "cf":
                state["cf"] = value
            elif word == "pard":
                reset_paragraph()
            elif word in ("ql", "qc", "qr", "qj"):
                paragraph_state["align"] = {"ql": "left", "qc": "centre", "qr": "right",
                                            "qj": "justify"}[word]
            elif word in ("sb", "sa", "sl", "li"):
                paragraph_state[{"sb": "space_before", "sa": "space_after", "sl": "line",
                                 "li": "indent"}[word]] = value
            elif word == "tqr":
                paragraph_state["next_tab"] = "right"
            elif word == "tx":
                paragraph_state["tabs"].append(
                    {"pos": value, "align": paragraph_state.pop("next_tab", "left")})
            elif word == "par":
                flush_units()
                paragraphs.append({"text": "".join(current), "fs": state["fs"],
                                   "runs": runs_of(styled), "section": len(sections) - 1,
                                   "column_break": column_break, **paragraph_state})
                column_break = False
                current = []
                styled.clear()
                table_open = False
            elif word == "trowd":
                row = []
            elif word == "cell":
                flush_units()
                if row is None:
                    raise SystemExit("a cell outside a row")
                row.append("".join(current))
                cells.append({"text": "".join(current), "align": paragraph_state["align"],
                              "bold": [r["bold"] for r in runs_of(styled)]})
                current = []
                styled.clear()
            elif word == "row":
                if row is None:
                    raise SystemExit("a row without \\trowd")
                if not table_open:
                    tables.append([])
                    table_cells.append([])
                tables[-1].append(row)
                table_cells[-1].append(list(cells))
                cells.clear()
                row, table_open = None, True
            elif word == "sect":
                sections.append({})
            elif word == "sectd":
                sections[-1].update({"columns": 1, "continuous": False, "right_to_left": False})
            elif word == "sbknone":
                sections[-1]["continuous"] = True
            elif word == "cols":
                sections[-1]["columns"] = value
            elif word == "rtlsect":
                sections[-1]["right_to_left"] = True
            elif word == "column":
                column_break = True
            elif word in ("pgwsxn", "pghsxn"):
                sections[-1][word] = value
            elif word == "tab":
                emit("\t")
            elif word == "line":
                emit("\n")
        elif hexa:
            emit(bytes([int(hexa, 16)]).decode("cp1252", errors="replace"))
        elif symbol:
            if symbol in "\\{}":
                emit(symbol)
            elif symbol == "~":
                emit("\u00a0")
        elif plain:
            emit(plain)
    if depth != 0:
        raise SystemExit("unbalanced groups")
    flush_units()
    return {"paragraphs": paragraphs, "sections": sections, "tables": tables,
            "table_cells": table_cells}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout.decode("utf-8")


def read_pdf(path):
    pages = []
    html = run("pdftotext", "-bbox", path, "-")
    for page in re.finditer(r'<page width="([\d.]+)" height="([\d.]+)">(.*?)</page>', html, re.S):
        words = [{"text": w[4], "xMin": float(w[0]), "yMin": float(w[1]),
                  "xMax": float(w[2]), "yMax": float(w[3])}
                 for w in re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" '
                                     r'yMax="([\d.]+)">(.*?)</word>', page.group(3))]
        for word in words:
            word["text"] = (word["text"].replace("&lt;", "<").replace("&gt;", ">")
                            .replace("&quot;", '"').replace("&amp;", "&"))
        pages.append({"width": float(page.group(1)), "height": float(page.group(2)),
                      "words": words})
    texts = run("pdftotext", "-enc", "UTF-8", path, "-").split("\f")
    for page, text in zip(pages, texts):
        page["text"] = text
    images = []
    for line in run("pdfimages", "-list", path).splitlines()[2:]:
        fields = line.split()
        images.append({"page": int(fields[0]), "type": fields[2],
                       "width": int(fields[3]), "height": int(fields[4]),
                       "color": fields[5], "bits": int(fields[7]),
                       "encoding": fields[8],
                       "x_ppi": int(fields[12]), "y_ppi": int(fields[13])})
    # The document information as readers show it: "Title", "Producer" ...
    info = {}
    for line in run("pdfinfo", "-enc", "UTF-8", path).splitlines():
        key, colon, value = line.partition(":")
        if colon:
            info[key] = value.strip()
    return {"pages": pages, "images": images, "info": info}


def read_pdfa(path):
    """What a PDF/A-2b check looks at; Debian has no validator, so the rules are checked one by
    one: identification and metadata, output intent, fonts, transparency, file structure."""
    import io
    import xml.etree.ElementTree as ElementTree
    import pikepdf
    from PIL import ImageCms

    raw = open(path, "rb").read()
    result = {"header": raw[:8].decode("latin1"),
              # a comment of four bytes above 127 on the second line marks the file as binary
              "binary_comment": len(raw) > 14 and raw[9:10] == b"%" and
              all(byte > 127 for byte in raw[10:14]),
              "eol_before_endstream": all(raw[at - 1:at] in (b"\n", b"\r")
                                          for at in [m.start() for m in
                                                     re.finditer(rb"endstream", raw)]),
              "qpdf_check": subprocess.run(["qpdf", "--check", path], capture_output=True)
              .returncode == 0}
    pdf = pikepdf.open(path)
    result["trailer_id"] = "/ID" in pdf.trailer and len(pdf.trailer.ID) == 2
    info = pdf.trailer.get("/Info")
    result["info"] = {str(key)[1:]: str(value) for key, value in info.items()} if info else {}
    root = pdf.Root
    metadata = root.get("/Metadata")
    result["metadata_filtered"] = metadata is not None and "/Filter" in metadata
    xmp = {}
    if metadata is not None:
        tree = ElementTree.fromstring(metadata.read_bytes())
        names = {"pdfaid": "http://www.aiim.org/pdfa/ns/id/",
                 "dc": "http://purl.org/dc/elements/1.1/",
                 "xmp": "http://ns.adobe.com/xap/1.0/", "pdf": "http://ns.adobe.com/pdf/1.3/",
                 "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#"}
        for key in ["pdfaid:part", "pdfaid:conformance", "xmp:CreateDate", "xmp:ModifyDate",
                    "xmp:CreatorTool", "pdf:Producer"]:
            found = tree.find(".//" + key, names)
            if found is not None:
                xmp[key] = found.text
        for key in ["dc:title", "dc:creator"]:
            found = tree.find(".//" + key + "//rdf:li", names)
            if found is not None:
                xmp[key] = found.text
    result["xmp"] = xmp
    intents = []
    for intent in root.get("/OutputIntents", []):
        profile = intent.DestOutputProfile.read_bytes()
        entry = {"S": str(intent.S), "identifier": str(intent.OutputConditionIdentifier),
                 "N": int(intent.DestOutputProfile.N), "colour_space": profile[16:20].decode(),
                 "version": profile[8]}
        try:
            ours = ImageCms.ImageCmsProfile(io.BytesIO(profile))
            entry["description"] = ImageCms.getProfileDescription(ours).strip()
            # Colours taken from Little CMS's own sRGB to the profile come back as they were.
            from PIL import Image
            colours = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (128, 128, 128), (250, 230, 200),
                       (20, 40, 60)]
            picture = Image.new("RGB", (len(colours), 1))
            picture.putdata(colours)
            mapped = ImageCms.profileToProfile(picture, ImageCms.createProfile("sRGB"), ours,
                                               renderingIntent=1)
            entry["largest_colour_error"] = max(abs(a - b) for old, new in
                                                zip(colours, mapped.getdata())
                                                for a, b in zip(old, new))
        except ImageCms.PyCMSError as error:
            entry["error"] = str(error)
        intents.append(entry)
    result["output_intents"] = intents
    fonts, transparency = [], []
    for number, page in enumerate(pdf.pages, 1):
        if "/Group" in page.obj:
            transparency.append(f"page {number} has a transparency group")
        resources = page.obj.get("/Resources", {})
        for name, font in resources.get("/Font", {}).items():
            described = font.DescendantFonts[0] if "/DescendantFonts" in font else font
            descriptor = described.get("/FontDescriptor", {})
            fonts.append({"name": str(font.BaseFont),
                          "embedded": any(key in descriptor for key in
                                          ["/FontFile", "/FontFile2", "/FontFile3"])})
        for name, state in resources.get("/ExtGState", {}).items():
            if float(state.get("/CA", 1)) < 1 or float(state.get("/ca", 1)) < 1 or \
                    str(state.get("/BM", "/Normal")) not in ("/Normal", "/Compatible") or \
                    "/SMask" in state:
                transparency.append(f"page {number} state {name} is transparent")
        for name, image in resources.get("/XObject", {}).items():
            if "/SMask" in image:
                transparency.append(f"page {number} image {name} has a soft mask")
    result["fonts"] = fonts
    result["transparency"] = transparency
    ghostscript = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pnggray",
                                  "-r20", "-sOutputFile=/dev/null", path], capture_output=True)
    result["ghostscript"] = {"status": ghostscript.returncode,
                             "messages": (ghostscript.stdout + ghostscript.stderr)
                             .decode(errors="replace")}
    return result


def read_html(path):
    from html.parser import HTMLParser
    raw = open(path, "rb").read()
    declared = re.search(rb'<meta charset="([^"]+)"', raw)
    charset = declared.group(1).decode("ascii") if declared else None

    class Reader(HTMLParser):
        def __init__(self):
            super().__init__(convert_charrefs=True)
            self.paragraphs, self.tables, self.page_breaks = [], [], 0
            self.text = None  # the paragraph or cell being read

        def handle_starttag(self, tag, attrs):
            attrs = dict(attrs)
            style = dict(item.split(":", 1) for item in (attrs.get("style") or "").split(";")
                         if ":" in item)
            if tag == "p":
                self.text = ""
                self.paragraphs.append({"text": "", "size": style.get("font-size"),
                                        "dir": attrs.get("dir", "ltr")})
            elif tag == "table":
                self.tables.append([])
            elif tag == "tr":
                self.tables[-1].append([])
            elif tag == "td":
                self.text = ""
                self.cell_size = style.get("font-size")
            elif tag == "div" and "page-break-before" in style:
                self.page_breaks += 1

        def handle_endtag(self, tag):
            if tag == "p":
                self.paragraphs[-1]["text"] = self.text
                self.text = None
            elif tag == "td":
                self.tables[-1][-1].append(self.text)
                self.text = None

        def handle_data(self, data):
            if self.text is not None:
                self.text += data

    reader = Reader()
    reader.feed(raw.decode(charset or "latin-1"))
    reader.close()
    return {"charset": charset, "paragraphs": reader.paragraphs, "tables": reader.tables,
            "page_breaks": reader.page_breaks}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    reader = {"docx": read_docx, "xlsx": read_xlsx, "rtf": read_rtf, "pdf": read_pdf,
              "pdfa": read_pdfa, "html": read_html}[kind]
    json.dump(reader(path), sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
