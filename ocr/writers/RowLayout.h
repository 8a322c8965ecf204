// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <cstdint>
#include <string>
#include <vector>

// The rows and cells of a recognised page, shared by the worksheet layout and the tables of the
// word processor formats: lines side by side that share a height make one row (the columns of a
// scanned table are often read as separate blocks), a row is cut into cells at wide gaps between
// its words, and the cells of a run of rows are put into columns.
namespace KOVA::writers {

// A distance between two coordinates: the boxes may lie anywhere an int reaches, so their
// differences need more bits.
using Distance = std::int64_t;

struct PlacedWord {
  const CWord* word;
  size_t line; // which of the row's lines it came from
};

struct LaidRow {
  CRect box;
  std::vector<PlacedWord> words;
  std::vector<Distance> lineHeights;
  std::vector<const CTextLine*> lines; // the page's lines that make the row
  bool inTableBlock = false; // a line of it lies in a block the recogniser took as a table
};

struct LaidCell {
  CRect box;
  std::string text; // the words joined by JoinWords
  size_t words = 0;
};

// The page's lines with words grouped into rows, top to bottom.
std::vector<LaidRow> GroupRows(const CPageLayout& page);

// The cells of a row, left to right.
std::vector<LaidCell> CutCells(LaidRow& row);

// The column of a cell among columns beginning at `starts` (rising).
int ColumnOf(const std::vector<int>& starts, const CRect& box);

// Where the columns of the rows `first` to `last` begin: at each stretch of the page that the
// cells cover side by side (the gutters between them are free in every row), and, when
// `splitSpanning`, where a cell reaching across a gutter (a spanning cell) joins two such
// stretches, at each cell that would otherwise share a column with its left neighbour.
std::vector<int> ColumnStarts(const std::vector<std::vector<LaidCell>>& rows, size_t first,
                              size_t last, bool splitSpanning);

} // namespace KOVA::writers
