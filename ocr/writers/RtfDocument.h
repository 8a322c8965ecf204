// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <span>
#include <string>
#include <string_view>

namespace KOVA::writers {

// The pages as an RTF document: one section per page with the page's size, its paragraphs in
// reading order with their sizes. Plain 7-bit ASCII: every other character is written as a
// Unicode escape (characters above U+FFFF as their two UTF-16 halves).
std::string RtfDocument(std::span<const CPageLayout* const> pages);

// `text` (UTF-8) as RTF paragraph content: the characters DocumentCharacters leaves, RTF's own
// special characters escaped, tabs as \tab.
std::string RtfText(std::string_view text);

} // namespace KOVA::writers
