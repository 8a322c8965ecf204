// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/SheetLayout.h"

#include "ocr/writers/RowLayout.h"

#include <algorithm>

namespace KOVA::writers {

std::vector<SheetRow> SheetRows(const CPageLayout& page) {
  std::vector<LaidRow> grouped = GroupRows(page);
  std::vector<std::vector<LaidCell>> cells;
  cells.reserve(grouped.size());
  for (LaidRow& row : grouped) cells.push_back(CutCells(row));

  // A table is a run of rows with several cells; a row of one cell between two such rows (a
  // table row with empty cells) belongs to it.
  const auto isTableRow = [&](size_t r) {
    if (cells[r].size() > 1) return true;
    return r > 0 && r + 1 < cells.size() && cells[r - 1].size() > 1 && cells[r + 1].size() > 1;
  };

  std::vector<SheetRow> rows(cells.size());
  for (size_t first = 0; first < cells.size();) {
    if (!isTableRow(first)) {
      for (LaidCell& cell : cells[first]) rows[first].cells.push_back({0, std::move(cell.text)});
      ++first;
      continue;
    }
    size_t last = first;
    while (last + 1 < cells.size() && isTableRow(last + 1)) ++last;
    const std::vector<int> starts = ColumnStarts(cells, first, last, true);
    for (size_t r = first; r <= last; ++r) {
      int previous = -1;
      for (LaidCell& cell : cells[r]) {
        const int column = std::max(ColumnOf(starts, cell.box), previous + 1);
        rows[r].cells.push_back({column, std::move(cell.text)});
        previous = column;
      }
    }
    first = last + 1;
  }
  return rows;
}

} // namespace KOVA::writers
