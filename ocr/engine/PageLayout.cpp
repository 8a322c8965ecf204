#include "ocr/engine/PageLayout.h"

namespace KOVA {

std::string LineText(const CTextLine& line) {
  std::string text;
  for (const CWord& word : line.words) {
    if (!text.empty()) text += ' ';
    text += word.text;
  }
  return text;
}

std::string PageText(const CPageLayout& page) {
  std::string text;
  for (const CBlock& block : page.blocks) {
    for (const CParagraph& paragraph : block.paragraphs) {
      if (!text.empty()) text += '\n';
      for (const CTextLine& line : paragraph.lines) text += LineText(line) + '\n';
    }
  }
  return text;
}

size_t WordCount(const CPageLayout& page) {
  size_t count = 0;
  for (const CBlock& block : page.blocks)
    for (const CParagraph& paragraph : block.paragraphs)
      for (const CTextLine& line : paragraph.lines) count += line.words.size();
  return count;
}

} // namespace KOVA
