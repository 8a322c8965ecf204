// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <string>
#include <vector>

// A recognised page laid out on a worksheet: a row per text line, top to bottom, and a line cut
// into cells where its words leave a wide gap. Where lines side by side share a height (the
// columns of a scanned table, which the recogniser often reads as separate blocks), they make
// one row, and the cells of consecutive rows line up in common columns.
namespace KOVA::writers {

struct SheetCell {
  int column = 0;
  std::string text; // UTF-8, the words joined by single spaces
};

struct SheetRow {
  std::vector<SheetCell> cells; // left to right, columns rising
};

std::vector<SheetRow> SheetRows(const CPageLayout& page);

} // namespace KOVA::writers
