// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/TextDocument.h"

#include "ocr/writers/FlowingText.h"
#include "ocr/writers/Utf8.h"

#include <algorithm>

namespace KOVA::writers {
namespace {

// A cell as plain text: a tab inside it would move the cells after it into the wrong column.
std::string CellText(const std::string& cell) {
  std::string text = DocumentText(cell);
  std::replace(text.begin(), text.end(), '\t', ' ');
  return text;
}

// The page in reading order: each paragraph's lines as on the page, each table row by row with
// its cells separated by tabs (as a spreadsheet takes them when pasted), an empty line between
// them. Each line is cleaned: what the recogniser hands over never breaks a line of the file or
// its UTF-8.
std::string DocumentPageText(const CPageLayout& page) {
  const std::vector<PageTable> tables = PageTables(page);
  std::string text;
  for (const ReadingItem& item : ReadingOrder(page, tables)) {
    if (!text.empty()) text += '\n';
    if (const auto* paragraph = std::get_if<CParagraph>(&item)) {
      for (const CTextLine& line : paragraph->lines) text += DocumentText(LineText(line)) + '\n';
      continue;
    }
    for (const std::vector<std::string>& row : std::get<const PageTable*>(item)->rows) {
      for (size_t c = 0; c < row.size(); ++c) text += (c > 0 ? "\t" : "") + CellText(row[c]);
      text += '\n';
    }
  }
  return text;
}

} // namespace

std::string TextDocument(std::span<const CPageLayout* const> pages) {
  std::string text;
  for (size_t n = 0; n < pages.size(); ++n) {
    if (n > 0) text += "\f\n";
    text += DocumentPageText(*pages[n]);
  }
  return text;
}

} // namespace KOVA::writers
