// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/TableLayout.h"

#include "ocr/writers/RowLayout.h"

#include <algorithm>

namespace KOVA::writers {
namespace {

// Cells of a table hold a word or a few; lines of prose cut at a chance gap hold more.
constexpr double kMaxWordsPerCell = 4.0;
// Rows of one table lie closer together than this many times their height: a blank line
// between rows (a double-spaced table, a form) keeps them one table.
constexpr double kMaxRowGap = 3.0;
// Two columns side by side are often no table: a letterhead (the sender on the left, the date on
// the right), a place and a signature. Two columns make one only over three rows or more, with
// no wider gutter between them than this many times the height of a line.
constexpr size_t kMinTwoColumnRows = 3;
constexpr double kMaxTwoColumnGutter = 8.0;

using Cells = std::vector<std::vector<LaidCell>>;

Distance Height(const CRect& box) {
  return static_cast<Distance>(box.bottom) - box.top;
}

class Finder {
public:
  explicit Finder(const CPageLayout& page) : rows_(GroupRows(page)) {
    cells_.reserve(rows_.size());
    for (LaidRow& row : rows_) cells_.push_back(CutCells(row));
  }

  std::vector<PageTable> Tables() {
    std::vector<PageTable> tables;
    const size_t count = rows_.size();
    for (size_t first = 0; first < count;) {
      if (rows_[first].inTableBlock) {
        size_t last = first;
        while (last + 1 < count && rows_[last + 1].inTableBlock) ++last;
        MarkedTable(first, last, tables);
        first = last + 1;
        continue;
      }
      const size_t last = cells_[first].size() > 1 ? LongestRun(first) : first;
      if (last > first && Convincing(first, last)) {
        tables.push_back(Table(first, last, ColumnStarts(cells_, first, last, false), false));
        first = last + 1;
      } else {
        ++first;
      }
    }
    return tables;
  }

private:
  // The last row of the longest table beginning at `first`, or `first` when there is none. A row
  // of one cell between two rows of several (a row with empty cells) may belong to it.
  size_t LongestRun(size_t first) const {
    size_t last = first;
    for (;;) {
      size_t to = last + 1;
      if (to >= rows_.size() || rows_[to].inTableBlock) break;
      if (cells_[to].size() < 2) {
        ++to;
        if (to >= rows_.size() || rows_[to].inTableBlock || cells_[to].size() < 2) break;
      }
      if (!IsTable(first, to)) break;
      last = to;
    }
    return last;
  }

  bool IsTable(size_t first, size_t last) const {
    const std::vector<int> starts = ColumnStarts(cells_, first, last, false);
    if (starts.size() < 2) return false;
    size_t cellCount = 0;
    size_t wordCount = 0;
    for (size_t r = first; r <= last; ++r) {
      int previous = -1;
      for (const LaidCell& cell : cells_[r]) {
        const int column = ColumnOf(starts, cell.box);
        if (column <= previous) return false;
        const auto next = static_cast<size_t>(column) + 1;
        if (next < starts.size() && cell.box.right > starts[next]) return false;
        previous = column;
        ++cellCount;
        wordCount += cell.words;
      }
      if (r > first) {
        const Distance gap = static_cast<Distance>(rows_[r].box.top) - rows_[r - 1].box.bottom;
        const Distance height = std::max(Height(rows_[r].box), Height(rows_[r - 1].box));
        if (static_cast<double>(gap) > kMaxRowGap * static_cast<double>(height)) return false;
      }
    }
    return static_cast<double>(wordCount) <= kMaxWordsPerCell * static_cast<double>(cellCount);
  }

  // A table of three columns or more is one by now; one of two columns must show more.
  bool Convincing(size_t first, size_t last) const {
    const std::vector<int> starts = ColumnStarts(cells_, first, last, false);
    if (starts.size() > 2) return true;
    size_t rows = 0;
    Distance leftEnd = starts.front();
    for (size_t r = first; r <= last; ++r) {
      if (cells_[r].size() > 1) ++rows;
      for (const LaidCell& cell : cells_[r])
        if (cell.box.left < starts[1]) leftEnd = std::max<Distance>(leftEnd, cell.box.right);
    }
    const Distance gutter = starts[1] - leftEnd;
    return rows >= kMinTwoColumnRows &&
           static_cast<double>(gutter) <=
               kMaxTwoColumnGutter * static_cast<double>(RowHeight(first, last));
  }

  // Rows the recogniser took as a table are one when they make two columns or more; spanning
  // cells are told apart as the worksheet does.
  void MarkedTable(size_t first, size_t last, std::vector<PageTable>& tables) const {
    // Lines of one cell above or below the rows (an address, a note) are the text around the
    // table that the recogniser's block took in.
    while (first < last && cells_[first].size() < 2) ++first;
    while (last > first && cells_[last].size() < 2) --last;
    if (cells_[first].size() < 2) return;
    const std::vector<int> starts = ColumnStarts(cells_, first, last, true);
    PageTable table = Table(first, last, starts, true);
    if (table.columnWidths.size() >= 2) tables.push_back(std::move(table));
  }

  PageTable Table(size_t first, size_t last, const std::vector<int>& starts,
                  bool spreadColumns) const {
    PageTable table;
    table.box = rows_[first].box;
    std::vector<std::vector<std::pair<int, const LaidCell*>>> placed;
    int columns = static_cast<int>(starts.size());
    Distance right = starts.back();
    std::vector<float> sizes;
    for (size_t r = first; r <= last; ++r) {
      const LaidRow& row = rows_[r];
      table.box.left = std::min(table.box.left, row.box.left);
      table.box.top = std::min(table.box.top, row.box.top);
      table.box.right = std::max(table.box.right, row.box.right);
      table.box.bottom = std::max(table.box.bottom, row.box.bottom);
      table.lines.insert(table.lines.end(), row.lines.begin(), row.lines.end());
      for (const PlacedWord& word : row.words)
        if (word.word->pointSize > 0) sizes.push_back(word.word->pointSize);
      placed.emplace_back();
      int previous = -1;
      for (const LaidCell& cell : cells_[r]) {
        const int column = spreadColumns ? std::max(ColumnOf(starts, cell.box), previous + 1)
                                         : ColumnOf(starts, cell.box);
        placed.back().emplace_back(column, &cell);
        columns = std::max(columns, column + 1);
        if (static_cast<size_t>(column) + 1 >= starts.size())
          right = std::max<Distance>(right, cell.box.right);
        previous = column;
      }
    }
    for (int c = 0; c < columns; ++c) {
      const auto n = static_cast<size_t>(c);
      Distance width = 1;
      if (n + 1 < starts.size())
        width = static_cast<Distance>(starts[n + 1]) - starts[n];
      else if (n + 1 == starts.size())
        width = right - starts[n] + RowHeight(first, last); // a gap's room after the text
      table.columnWidths.push_back(std::max<Distance>(width, 1));
    }
    for (size_t r = 0; r < placed.size(); ++r) {
      const auto& row = placed[r];
      const LaidRow& laid = rows_[first + r];
      std::vector<std::string> texts(static_cast<size_t>(columns));
      std::vector<std::vector<const CWord*>> words(static_cast<size_t>(columns));
      for (const auto& [column, cell] : row) {
        texts[static_cast<size_t>(column)] = cell->text;
        for (const PlacedWord& word : laid.words) {
          const CRect& box = word.word->box;
          if (box.left >= cell->box.left && box.right <= cell->box.right)
            words[static_cast<size_t>(column)].push_back(word.word);
        }
      }
      table.rows.push_back(std::move(texts));
      table.cellWords.push_back(std::move(words));
      table.rowBoxes.push_back(laid.box);
    }
    if (!sizes.empty()) {
      const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
      std::nth_element(sizes.begin(), middle, sizes.end());
      table.pointSize = *middle;
    }
    return table;
  }

  // The median height of the rows' lines.
  Distance RowHeight(size_t first, size_t last) const {
    std::vector<Distance> heights;
    for (size_t r = first; r <= last; ++r)
      heights.insert(heights.end(), rows_[r].lineHeights.begin(), rows_[r].lineHeights.end());
    const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
    std::nth_element(heights.begin(), middle, heights.end());
    return std::max<Distance>(*middle, 0);
  }

  std::vector<LaidRow> rows_;
  Cells cells_;
};

} // namespace

std::vector<PageTable> PageTables(const CPageLayout& page) {
  return Finder(page).Tables();
}

} // namespace KOVA::writers
