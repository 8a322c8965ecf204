// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/RtfDocument.h"

#include "ocr/writers/FlowingText.h"
#include "ocr/writers/Utf8.h"

#include <variant>

namespace KOVA::writers {
namespace {

// \uN takes a signed 16-bit number; readers skip the one fallback character after it.
void AppendUnicode(std::string& out, char32_t unit) {
  const int value = unit > 0x7FFF ? static_cast<int>(unit) - 0x10000 : static_cast<int>(unit);
  out += "\\u" + std::to_string(value) + '?';
}

std::string SectionFormat(const PageGeometry& sheet) {
  return "\\sectd\\sbkpage\\pgwsxn" + std::to_string(sheet.width) + "\\pghsxn" +
         std::to_string(sheet.height) + "\\marglsxn" + std::to_string(sheet.marginLeft) +
         "\\margrsxn" + std::to_string(sheet.marginRight) + "\\margtsxn" +
         std::to_string(sheet.marginTop) + "\\margbsxn" + std::to_string(sheet.marginBottom) + '\n';
}

// Text sizes open each paragraph and cell: \plain resets them.
void AppendParagraph(std::string& rtf, const FlowParagraph& paragraph) {
  rtf += "\\pard\\plain\\sa120";
  rtf += paragraph.rightToLeft ? "\\rtlpar" : "\\ltrpar";
  rtf += "\\fs" + std::to_string(paragraph.halfPoints) + ' ';
  rtf += RtfText(paragraph.text);
  rtf += "\\par\n";
}

// Each row states its cells' right edges (from the left margin) and a light single border; the
// cells' paragraphs follow, each ended by \cell, and \row ends the row.
void AppendTable(std::string& rtf, const FlowTable& table) {
  std::string rowFormat = "\\trowd\\trgaph108\\trleft0";
  long right = 0;
  for (const int width : table.columnWidths) {
    right += width;
    rowFormat += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
                 "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx" +
                 std::to_string(right);
  }
  rowFormat += '\n';
  const std::string cellFormat =
      "\\pard\\plain\\intbl\\fs" + std::to_string(table.halfPoints) + ' ';
  for (const std::vector<std::string>& row : table.rows) {
    rtf += rowFormat;
    for (const std::string& cell : row) rtf += cellFormat + RtfText(cell) + "\\cell\n";
    rtf += "\\row\n";
  }
  rtf += "\\pard\n";
}

} // namespace

std::string RtfText(std::string_view text) {
  std::string out;
  for (const char32_t c : DocumentCharacters(text)) {
    if (c == U'\\' || c == U'{' || c == U'}') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\t') {
      out += "\\tab ";
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x10000) {
      AppendUnicode(out, c);
    } else {
      const char32_t offset = c - 0x10000;
      AppendUnicode(out, 0xD800 + (offset >> 10));
      AppendUnicode(out, 0xDC00 + (offset & 0x3FF));
    }
  }
  return out;
}

std::string RtfDocument(std::span<const CPageLayout* const> pages) {
  const PageGeometry first = pages.empty() ? PageGeometry{} : SheetOf(*pages.front());
  std::string rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n"
                    "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}}\n"
                    "{\\*\\generator Tessavo;}\n";
  // The document's paper is that of its first page; each section states its own.
  rtf += "\\paperw" + std::to_string(first.width) + "\\paperh" + std::to_string(first.height) +
         "\\margl" + std::to_string(first.marginLeft) + "\\margr" +
         std::to_string(first.marginRight) + "\\margt" + std::to_string(first.marginTop) +
         "\\margb" + std::to_string(first.marginBottom) + '\n';
  for (size_t n = 0; n < pages.size(); ++n) {
    if (n > 0) rtf += "\\sect\n";
    rtf += SectionFormat(SheetOf(*pages[n]));
    const std::vector<FlowItem> items = PageFlow(*pages[n]);
    if (items.empty()) rtf += "\\pard\\plain\\par\n";
    for (const FlowItem& item : items) {
      if (const auto* table = std::get_if<FlowTable>(&item))
        AppendTable(rtf, *table);
      else
        AppendParagraph(rtf, std::get<FlowParagraph>(item));
    }
  }
  rtf += "}\n";
  return rtf;
}

} // namespace KOVA::writers
