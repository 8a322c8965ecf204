// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <span>
#include <string>
#include <string_view>

namespace KOVA::writers {

// The pages as one HTML document in UTF-8, for programs that paste formatted text (mail
// programs, editors in a browser): the paragraphs in reading order with their sizes in points,
// right-to-left ones marked so, tables as tables with bordered cells as wide as on the page, and
// a page break between pages.
std::string HtmlDocument(std::span<const CPageLayout* const> pages);

// `text` (UTF-8) as HTML element content or attribute value: the characters DocumentCharacters
// leaves, with &, <, >, " and ' written as references.
std::string HtmlText(std::string_view text);

} // namespace KOVA::writers
