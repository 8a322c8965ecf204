// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary recognised pages (blocks, paragraphs, lines and words with their boxes, sizes and
// text of any bytes) through every writer that works from the page layout: plain text, RTF,
// HTML, DOCX and XLSX. Each must return, and its document must be what the format's readers open:
// see DocumentChecks.h. The worksheet layout is checked too: columns rise along each row, and
// every word lands in exactly one cell; and so are the tables of the word processor formats.
//
// The PDF writer is not fed: it is Tesseract's renderer over Tesseract's own recognition
// results, not over the page layout, so no layout reaches it.
//
// Input, read in order (missing bytes read as zero):
//   a byte: bits 0-1 the number of pages less one
//   per page: a mode byte (bit 0: boxes and sizes as raw 32-bit values, bit 1: point sizes as
//     raw float bits), then width, height and resolution (16 bits each, or 32 in raw mode), and
//     a byte, the number of blocks (modulo 9)
//   per block: a byte, the kind (modulo 4); a byte, the number of paragraphs (modulo 4)
//   per paragraph: a byte (bit 0: right to left); a byte, the number of lines (modulo 6)
//   per line: a byte, the number of words (modulo 8)
//   per word: its box: left and top (a byte times 16), width (a byte times 4) and height (a byte
//     times 2), or in raw mode left, top, right and bottom as 32-bit values; its point size (a
//     byte halved, or raw float bits); its text: pieces, each a byte whose bit 7 picks a token
//     (bits 0-5 its number) or else takes the next bits 0-5 bytes as they are, and whose bit 6
//     says another piece follows (8 at most).
// fuzz/make_writer_seeds.py writes the seed corpus in this form.

#include "fuzz/DocumentChecks.h"
#include "ocr/engine/PageLayout.h"
#include "ocr/writers/DocumentFile.h"
#include "ocr/writers/DocxDocument.h"
#include "ocr/writers/FlowingText.h"
#include "ocr/writers/HtmlDocument.h"
#include "ocr/writers/RtfDocument.h"
#include "ocr/writers/SheetLayout.h"
#include "ocr/writers/TextDocument.h"
#include "ocr/writers/XlsxDocument.h"
#include "tests/support/TestSupport.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

using namespace std::string_view_literals;

constexpr std::size_t kMaxPieces = 8;

class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t Half() {
    const std::uint8_t low = Byte();
    return static_cast<std::uint16_t>(low | (Byte() << 8));
  }
  std::uint32_t Word() {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return word;
  }
  int Int() { return std::bit_cast<std::int32_t>(Word()); }
  std::string Bytes(std::size_t count) {
    count = std::min(count, size_ - std::min(at_, size_));
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return bytes;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What the formats give a meaning to, what no document may hold, and what the writers look
// for (list items, hyphens, numbers).
constexpr std::array kTokens = {
    // The markup of XML and RTF: numbers 0 to 10.
    "&"sv, "<"sv, ">"sv, "\""sv, "'"sv, "]]>"sv, "{"sv, "}"sv, "\\"sv, "\\par"sv, "\\u"sv,
    // Control characters, non-characters, surrogates and bytes that are not UTF-8: 11 to 25.
    "\t"sv, "\n"sv, "\r"sv, "\f"sv, "\0"sv, "\x7F"sv, "\xC2\x85"sv, "\xEF\xBF\xBE"sv,
    "\xEF\xBF\xBF"sv, "\xED\xA0\x80"sv, "\xC3"sv, "\xFF"sv, "\xC0\x80"sv, "\xF4\x90\x80\x80"sv,
    "\xEF\xB7\x90"sv,
    // Spreadsheet escapes, hyphens, list items, numbers: 26 to 41.
    "_x0041_"sv, "_x"sv, "_"sv, "-"sv, "\xC2\xAD"sv, "\xE2\x80\x90"sv, "1."sv, "12)"sv, "b)"sv,
    "\xE2\x80\xA2"sv, "3.50"sv, "007"sv, "-4"sv, "123456789012345678"sv, "0."sv, "\xE2\x80\x93"sv,
    // A space and letters of several scripts: 42 to 47.
    " "sv, "a"sv, "\xC3\xA9"sv, "\xE4\xB8\xAD"sv, "\xF0\x9D\x84\x9E"sv, "\xD7\x90"sv};

std::string WordText(Input& in) {
  std::string text;
  for (std::size_t piece = 0; piece < kMaxPieces; ++piece) {
    const std::uint8_t head = in.Byte();
    if ((head & 0x80) != 0)
      text += kTokens[(head & 0x3Fu) % kTokens.size()];
    else
      text += in.Bytes(head & 0x3Fu);
    if ((head & 0x40) == 0) break;
  }
  // The recogniser never gives a word without text.
  if (text.empty()) text = "?";
  return text;
}

void Enclose(KOVA::CRect& outer, const KOVA::CRect& inner, bool first) {
  if (first) {
    outer = inner;
    return;
  }
  outer.left = std::min(outer.left, inner.left);
  outer.top = std::min(outer.top, inner.top);
  outer.right = std::max(outer.right, inner.right);
  outer.bottom = std::max(outer.bottom, inner.bottom);
}

KOVA::CWord ReadWord(Input& in, bool rawBoxes, bool rawSizes) {
  KOVA::CWord word;
  if (rawBoxes) {
    word.box.left = in.Int();
    word.box.top = in.Int();
    word.box.right = in.Int();
    word.box.bottom = in.Int();
  } else {
    word.box.left = in.Byte() * 16;
    word.box.top = in.Byte() * 16;
    word.box.right = word.box.left + in.Byte() * 4;
    word.box.bottom = word.box.top + in.Byte() * 2;
  }
  word.pointSize = rawSizes ? std::bit_cast<float>(in.Word()) : static_cast<float>(in.Byte()) / 2;
  word.confidence = 90;
  word.text = WordText(in);
  return word;
}

KOVA::CPageLayout ReadPage(Input& in) {
  KOVA::CPageLayout page;
  const std::uint8_t mode = in.Byte();
  const bool raw = (mode & 1) != 0;
  const bool rawSizes = (mode & 2) != 0;
  page.width = raw ? in.Int() : in.Half();
  page.height = raw ? in.Int() : in.Half();
  page.resolution = raw ? in.Word() : in.Half();
  const int blocks = in.Byte() % 9;
  for (int b = 0; b < blocks; ++b) {
    KOVA::CBlock block;
    block.kind = static_cast<KOVA::CBlock::Kind>(in.Byte() % 4);
    const int paragraphs = in.Byte() % 4;
    for (int p = 0; p < paragraphs; ++p) {
      KOVA::CParagraph paragraph;
      paragraph.leftToRight = (in.Byte() & 1) == 0;
      const int lines = in.Byte() % 6;
      for (int l = 0; l < lines; ++l) {
        KOVA::CTextLine line;
        const int words = in.Byte() % 8;
        for (int w = 0; w < words; ++w) {
          line.words.push_back(ReadWord(in, raw, rawSizes));
          Enclose(line.box, line.words.back().box, w == 0);
        }
        Enclose(paragraph.box, line.box, l == 0);
        paragraph.lines.push_back(std::move(line));
      }
      Enclose(block.box, paragraph.box, p == 0);
      block.paragraphs.push_back(std::move(paragraph));
    }
    page.blocks.push_back(std::move(block));
  }
  return page;
}

// The workbooks of this run are written here; the folder goes when the fuzzer ends.
const std::filesystem::path& Folder() {
  static const tessavo::test::TempDir folder;
  return folder.Path();
}

// Ends the run as a crash, whose input libFuzzer keeps; the folder goes first, as the abort
// skips its removal.
[[noreturn]] void Fail(const char* format, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", format, what.c_str());
  std::error_code ignored;
  std::filesystem::remove_all(Folder(), ignored);
  std::abort();
}

void Require(const char* format, const std::string& error) {
  if (!error.empty()) Fail(format, error);
}

// Columns rise along each row, no further than the cells can take them, and the cells hold
// every word of the page once, joined by single spaces or (Chinese and Japanese) none.
void CheckSheetRows(const KOVA::CPageLayout& page) {
  std::size_t words = 0;
  std::size_t wordBytes = 0;
  for (const KOVA::CBlock& block : page.blocks)
    for (const KOVA::CParagraph& paragraph : block.paragraphs)
      for (const KOVA::CTextLine& line : paragraph.lines)
        for (const KOVA::CWord& word : line.words) {
          ++words;
          wordBytes += word.text.size();
        }
  std::size_t cells = 0;
  std::size_t cellBytes = 0;
  const std::vector<KOVA::writers::SheetRow> rows = KOVA::writers::SheetRows(page);
  for (const KOVA::writers::SheetRow& row : rows) {
    int previous = -1;
    for (const KOVA::writers::SheetCell& cell : row.cells) {
      if (cell.column <= previous) Fail("sheet layout", "a row's columns do not rise");
      previous = cell.column;
      ++cells;
      cellBytes += cell.text.size();
    }
  }
  if (cells > words || cellBytes < wordBytes || cellBytes > wordBytes + (words - cells))
    Fail("sheet layout", std::to_string(words) + " words (" + std::to_string(wordBytes) +
                             " bytes) came out as " + std::to_string(cells) + " cells (" +
                             std::to_string(cellBytes) + " bytes)");
  // A table has at most a column per cell, and a row that its columns cannot tell apart takes
  // one more per cell.
  for (const KOVA::writers::SheetRow& row : rows)
    if (!row.cells.empty() && static_cast<std::size_t>(row.cells.back().column) >= 2 * cells)
      Fail("sheet layout", "a column beyond twice the number of cells");
}

// Every table of the word processor formats has two columns or more, a cell per column in each
// of its rows, and columns that fit between the sheet's margins (each at least a twip).
void CheckTables(const KOVA::CPageLayout& page) {
  const KOVA::writers::PageGeometry sheet = KOVA::writers::SheetOf(page);
  for (const KOVA::writers::FlowItem& item : KOVA::writers::PageFlow(page)) {
    const auto* table = std::get_if<KOVA::writers::FlowTable>(&item);
    if (table == nullptr) continue;
    const std::size_t columns = table->columnWidths.size();
    if (columns < 2 || table->rows.empty()) Fail("tables", "a table without two columns or a row");
    long total = 0;
    for (const int width : table->columnWidths) {
      if (width < 1) Fail("tables", "a column " + std::to_string(width) + " twips wide");
      total += width;
    }
    if (total > sheet.width - sheet.marginLeft - sheet.marginRight + static_cast<long>(columns))
      Fail("tables", "columns of " + std::to_string(total) + " twips beyond the sheet");
    for (const auto& row : table->rows)
      if (row.size() != columns) Fail("tables", "a row without a cell per column");
  }
}

void WriteAndCheck(std::span<const KOVA::CPageLayout* const> pages) {
  using namespace tessavo::fuzz;
  Require("text", CheckPlainText(KOVA::writers::TextDocument(pages), pages.size()));
  Require("rtf", CheckRtf(KOVA::writers::RtfDocument(pages), pages.size()));
  Require("html", CheckHtml(KOVA::writers::HtmlDocument(pages), pages.size()));

  const PackageReport docx =
      CheckPackage(KOVA::writers::DocxDocument(pages),
                   "[Content_Types].xml _rels/.rels word/document.xml word/styles.xml");
  Require("docx", docx.error);
  if (docx.sections != pages.size())
    Fail("docx", std::to_string(docx.sections) + " sections for " + std::to_string(pages.size()) +
                     " pages");

  // Written into the temporary file and read from there; never committed, so no disk syncs.
  KOVA::writers::DocumentFile file(Folder() / "book.xlsx", ".xlsx");
  KOVA::writers::XlsxDocument(pages, file);
  Require("xlsx", CheckPackageFile(file.TempPath(), "[Content_Types].xml xl/workbook.xml "
                                                    "xl/worksheets/sheet1.xml")
                      .error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const int count = (in.Byte() & 3) + 1;
  std::vector<KOVA::CPageLayout> pages;
  for (int n = 0; n < count; ++n) pages.push_back(ReadPage(in));
  std::vector<const KOVA::CPageLayout*> layouts;
  for (const KOVA::CPageLayout& page : pages) layouts.push_back(&page);

  try {
    for (const KOVA::CPageLayout& page : pages) {
      CheckSheetRows(page);
      CheckTables(page);
    }
    WriteAndCheck(layouts);
  } catch (const std::exception& error) {
    Fail("writer", std::string("threw: ") + error.what());
  }
  return 0;
}
