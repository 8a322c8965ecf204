// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/TextDocument.h"

#include "ocr/writers/Utf8.h"

namespace KOVA::writers {
namespace {

// PageText, with each line cleaned: what the recogniser hands over never breaks a line of the
// file or its UTF-8.
std::string DocumentPageText(const CPageLayout& page) {
  std::string text;
  for (const CBlock& block : page.blocks) {
    for (const CParagraph& paragraph : TextParagraphs(block)) {
      if (!text.empty()) text += '\n';
      for (const CTextLine& line : paragraph.lines) text += DocumentText(LineText(line)) + '\n';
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
