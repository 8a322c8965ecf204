// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <span>
#include <string>
#include <string_view>

namespace KOVA::writers {

// The pages as a WordprocessingML package (the bytes of a .docx file): one section per page with
// the page's size, its paragraphs in reading order with their sizes. Throws CKOVAError
// (EngineFailure) when the package cannot be zipped.
std::string DocxDocument(std::span<const CPageLayout* const> pages);

// `text` (UTF-8) escaped for XML content and attributes, with the characters DocumentCharacters
// leaves (so nothing XML 1.0 refuses).
std::string XmlText(std::string_view text);

} // namespace KOVA::writers
