// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <span>
#include <string>

namespace KOVA::writers {

// The pages as plain UTF-8 text with LF line ends, in reading order (ReadingOrder): each text line
// on a line of its own, a table's rows each on a line with its cells separated by tabs, an empty
// line between paragraphs and tables, and a form feed line between pages. The text holds the characters
// DocumentCharacters leaves, so it is valid UTF-8 with no control character but tabs and those
// line and page ends.
std::string TextDocument(std::span<const CPageLayout* const> pages);

} // namespace KOVA::writers
