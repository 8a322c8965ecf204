#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the seed corpus of fuzz_write_documents into fuzz/seeds/writers/.

    fuzz/make_writer_seeds.py

Each seed is a few recognised pages in the input form that WriteDocumentsFuzz.cpp describes:
a letter, a table read column by column, two blocks read over each other, pages of several
sizes, text no document may hold, and boxes and sizes at the limits of their types. Run it
again when that form changes.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# Numbers of tokens in WriteDocumentsFuzz.cpp's kTokens.
AMP, LT, GT, QUOTE, CDATA_END, BRACE, BACKSLASH, TAB, NEWLINE, NUL = 0, 1, 2, 3, 5, 6, 8, 11, 12, 15
FFFE, SURROGATE, CUT, X0041, SOFT_HYPHEN, BULLET, NUMBER, CJK, CLEF = 18, 20, 21, 26, 30, 35, 36, 45, 46


def text(*pieces):
    """A word's text: str or bytes pieces are taken as they are, ints are tokens."""
    out = b""
    for n, piece in enumerate(pieces):
        more = 0x40 if n + 1 < len(pieces) else 0
        if isinstance(piece, int):
            out += bytes([0x80 | more | piece])
        else:
            data = piece.encode("utf-8") if isinstance(piece, str) else piece
            assert len(data) < 64
            out += bytes([more | len(data)]) + data
    return out


def word(x, y, chars_or_width, body, height=60, size=12):
    """A word at (x, y) in a page of coarse boxes: x and y in steps of 16 pixels."""
    width = chars_or_width * height // 2 if chars_or_width < 64 else chars_or_width
    return bytes([x // 16, y // 16, min(width // 4, 255), height // 2, int(size * 2)]) + body


def raw_word(left, top, right, bottom, size_bits, body):
    return struct.pack("<iiiiI", left, top, right, bottom, size_bits) + body


def line(*words):
    return bytes([len(words)]) + b"".join(words)


def paragraph(*lines, rtl=False):
    return bytes([1 if rtl else 0, len(lines)]) + b"".join(lines)


def block(*paragraphs, kind=0):
    return bytes([kind, len(paragraphs)]) + b"".join(paragraphs)


def page(width, height, resolution, *blocks, raw=False, raw_sizes=False):
    mode = (1 if raw else 0) | (2 if raw_sizes else 0)
    sizes = struct.pack("<iiI" if raw else "<HHH", width, height, resolution)
    return bytes([mode]) + sizes + bytes([len(blocks)]) + b"".join(blocks)


def document(*pages):
    return bytes([len(pages) - 1]) + b"".join(pages)


def words_of(x, y, sentence, size=12):
    height = int(size * 300 / 72 * 1.2)
    out = []
    for chunk in sentence.split(" "):
        out.append(word(x, y, len(chunk), text(chunk), height, size))
        x += (len(chunk) * height // 2 + height // 3 + 15) // 16 * 16
    return line(*out)


SEEDS = {
    "letter": document(page(2480, 3508, 300,
        block(paragraph(words_of(304, 304, "Dear Sir,", 20))),
        block(paragraph(words_of(304, 608, "Fish & chips <2> \"hot\" {c} C:\\temp"),
                        words_of(304, 688, "an exam-"),
                        words_of(304, 768, "ple line joins."))),
        block(paragraph(words_of(304, 1008, "1. First item"),
                        words_of(304, 1088, "2) second item")),
              paragraph(line(word(304, 1248, 5, text(BULLET, " Save")),
                             word(608, 1248, 4, text(CJK, CLEF))))))),
    "table": document(page(2480, 3508, 300,
        block(paragraph(line(word(304, 512, 4, text("Name"))), line(word(304, 608, 4, text("Anna"))),
                        line(word(304, 704, 4, text("Bert"))))),
        block(paragraph(line(word(912, 512, 3, text("Age"))), line(word(912, 608, 2, text("31"))))),
        block(paragraph(line(word(1504, 512, 5, text("Price"))),
                        line(word(1504, 608, 4, text(NUMBER))),
                        line(word(1504, 704, 4, text("-4.125"))))),
        block(paragraph(line(word(304, 800, 30, text("a long cell reaching far right")),
                             word(1504, 800, 1, text("x")))), kind=1))),
    # Lines of two blocks over each other, their words at the same place.
    "overlaid": document(page(2480, 3508, 300,
        block(paragraph(line(word(96, 304, 1, text("a"))))),
        block(paragraph(line(word(96, 320, 1, text("b")), word(704, 320, 1, text("c"))))),
        block(paragraph(line(word(96, 400, 1, text("d")), word(704, 400, 1, text("e"))))))),
    "pages": document(
        page(1200, 600, 200, block(paragraph(words_of(96, 96, "first page")))),
        page(2480, 3508, 300),
        page(3508, 2480, 72, block(paragraph(words_of(304, 304, "landscape"), rtl=True))),
        page(0, 0, 0, block(paragraph(words_of(0, 0, "no size")), kind=2))),
    "hostile": document(page(2480, 3508, 300,
        block(paragraph(line(
            word(304, 304, 3, text("nul", NUL, "x")), word(512, 304, 3, text(TAB, NEWLINE)),
            word(704, 304, 3, text(FFFE, SURROGATE, CUT)), word(912, 304, 3, text(b"\x01\x1f\x7f")),
            word(1104, 304, 7, text(X0041, AMP, LT, GT, QUOTE, CDATA_END)),
            word(1504, 304, 3, text(BACKSLASH, BRACE, b"\xc2\x85\xf4\x90\x80\x80")),
            word(1904, 304, 3, text("soft", SOFT_HYPHEN))))))),
    "extremes": document(page(-2**31, 2**31 - 1, 2**32 - 1,
        block(paragraph(
            line(raw_word(-2**31, -2**31, 2**31 - 1, 2**31 - 1, 0x7FC00000, text("nan")),
                 raw_word(2**31 - 1, 0, -2**31, 10, 0x7F800000, text("inf"))),
            line(raw_word(0, 2**31 - 1, 0, -2**31, 0xFF800000, text("-inf")),
                 raw_word(-5, -5, -1, -1, 0x7F7FFFFF, text("huge"))))),
        raw=True, raw_sizes=True)),
}


def main():
    folder = os.path.join(HERE, "seeds", "writers")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as seed:
            seed.write(data)


if __name__ == "__main__":
    main()
