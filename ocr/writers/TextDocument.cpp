#include "ocr/writers/TextDocument.h"

namespace KOVA::writers {

std::string TextDocument(std::span<const CPageLayout* const> pages) {
  std::string text;
  for (size_t n = 0; n < pages.size(); ++n) {
    if (n > 0) text += "\f\n";
    text += PageText(*pages[n]);
  }
  return text;
}

} // namespace KOVA::writers
