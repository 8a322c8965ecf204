// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <cstdint>
#include <string>
#include <vector>

// The tables of a recognised page, for the word processor formats. A table is either a run of
// rows (as the worksheet lays the page out: lines side by side that share a height, cut into
// cells at wide gaps) that plainly is one: at least two rows of several cells each, every cell
// within one column of gutters that stay free from its first row to its last, short cells (a
// few words, not lines of prose), no wide gap between the rows, and where there are only two
// columns, three such rows or more and no wide gutter between them; or a run of rows whose lines
// the recogniser put in a table block, when they make at least two columns. Prose, a heading
// with a page number beside it, or a line with a chance wide gap are not tables: a false table
// breaks a letter worse than a missed one.
namespace KOVA::writers {

struct PageTable {
  CRect box;                                  // pixels, around all of its cells
  std::vector<std::int64_t> columnWidths;     // pixels, left to right, each at least 1
  std::vector<std::vector<std::string>> rows; // top to bottom, a cell per column ("" empty)
  std::vector<const CTextLine*> lines;        // the page's lines that make the table
  float pointSize = 0; // the median of its words' sizes; 0 when none has a size
  std::vector<CRect> rowBoxes; // pixels, each row's
  // Each row's cells, a cell per column: its words in reading order (none for an empty cell).
  std::vector<std::vector<std::vector<const CWord*>>> cellWords;
};

std::vector<PageTable> PageTables(const CPageLayout& page);

} // namespace KOVA::writers
