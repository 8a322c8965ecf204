#include "ocr/writers/SheetLayout.h"

#include <algorithm>
#include <cstdint>

namespace KOVA::writers {
namespace {

// Two lines belong to one row when they share at least this part of the smaller one's height.
constexpr double kRowOverlap = 0.5;
// A gap between two words this many times the line's height or wider separates cells: far wider
// than the spaces of even loosely justified text.
constexpr double kCellGap = 1.0;

// A distance between two coordinates: the boxes may lie anywhere an int reaches, so their
// differences need more bits.
using Distance = std::int64_t;

Distance Between(int from, int to) {
  return static_cast<Distance>(to) - from;
}

Distance Height(const CRect& box) {
  return Between(box.top, box.bottom);
}

struct PlacedWord {
  const CWord* word;
  size_t line; // which recognised line it came from
};

struct Row {
  CRect box;
  std::vector<PlacedWord> words;
  std::vector<Distance> lineHeights;
};

struct Cell {
  CRect box;
  std::string text;
  std::vector<const CWord*> words; // until the text is made of them
};

Distance Overlap(const CRect& a, const CRect& b) {
  return Between(std::max(a.top, b.top), std::min(a.bottom, b.bottom));
}

std::vector<Row> GroupRows(const CPageLayout& page) {
  std::vector<const CTextLine*> lines;
  for (const CBlock& block : page.blocks)
    for (const CParagraph& paragraph : block.paragraphs)
      for (const CTextLine& line : paragraph.lines)
        if (!line.words.empty()) lines.push_back(&line);
  // Top to bottom; a stable sort keeps the recogniser's order for lines at the same height.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const CTextLine* a, const CTextLine* b) { return a->box.top < b->box.top; });

  std::vector<Row> rows;
  for (size_t n = 0; n < lines.size(); ++n) {
    const CTextLine& line = *lines[n];
    Row* best = nullptr;
    Distance bestOverlap = 0;
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
      const Distance overlap = Overlap(row->box, line.box);
      const Distance smaller = std::min(Height(row->box), Height(line.box));
      if (overlap > bestOverlap &&
          static_cast<double>(overlap) >= kRowOverlap * static_cast<double>(smaller)) {
        best = &*row;
        bestOverlap = overlap;
      }
    }
    if (best == nullptr) {
      rows.push_back({line.box, {}, {}});
      best = &rows.back();
    }
    best->box.top = std::min(best->box.top, line.box.top);
    best->box.bottom = std::max(best->box.bottom, line.box.bottom);
    best->box.left = std::min(best->box.left, line.box.left);
    best->box.right = std::max(best->box.right, line.box.right);
    best->lineHeights.push_back(Height(line.box));
    for (const CWord& word : line.words) best->words.push_back({&word, n});
  }
  // Rows may have grown past each other; put them back in order of their tops.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.box.top < b.box.top; });
  return rows;
}

std::vector<Cell> CutCells(Row& row) {
  std::stable_sort(
      row.words.begin(), row.words.end(),
      [](const PlacedWord& a, const PlacedWord& b) { return a.word->box.left < b.word->box.left; });
  std::nth_element(row.lineHeights.begin(),
                   row.lineHeights.begin() +
                       static_cast<std::ptrdiff_t>(row.lineHeights.size() / 2),
                   row.lineHeights.end());
  const double wideGap =
      kCellGap * static_cast<double>(row.lineHeights[row.lineHeights.size() / 2]);
  std::vector<Cell> cells;
  for (size_t n = 0; n < row.words.size(); ++n) {
    const PlacedWord& placed = row.words[n];
    const bool newCell = n == 0 || placed.line != row.words[n - 1].line ||
                         static_cast<double>(Between(row.words[n - 1].word->box.right,
                                                     placed.word->box.left)) >= wideGap;
    if (newCell) {
      cells.push_back({placed.word->box, {}, {placed.word}});
    } else {
      Cell& cell = cells.back();
      cell.words.push_back(placed.word);
      cell.box.right = std::max(cell.box.right, placed.word->box.right);
    }
  }
  for (Cell& cell : cells) cell.text = JoinWords(cell.words);
  return cells;
}

int ColumnOf(const std::vector<int>& starts, const CRect& box) {
  const auto after = std::upper_bound(starts.begin(), starts.end(), box.left);
  return after == starts.begin() ? 0 : static_cast<int>(after - starts.begin()) - 1;
}

// Where the columns of a run of table rows begin: at each stretch of the page that the cells
// cover side by side, and, where a cell reaching across a gap (a spanning cell) joins two such
// stretches, at each cell that would otherwise share a column with its left neighbour.
std::vector<int> ColumnStarts(const std::vector<std::vector<Cell>>& rows, size_t first,
                              size_t last) {
  std::vector<std::pair<int, int>> spans;
  for (size_t r = first; r <= last; ++r)
    for (const Cell& cell : rows[r]) spans.emplace_back(cell.box.left, cell.box.right);
  std::sort(spans.begin(), spans.end());
  std::vector<int> starts;
  int reach = 0;
  for (const auto& [left, right] : spans) {
    if (starts.empty() || left >= reach) starts.push_back(left);
    reach = std::max(reach, right);
  }
  for (bool split = true; split;) {
    split = false;
    for (size_t r = first; r <= last; ++r) {
      for (size_t c = 1; c < rows[r].size(); ++c) {
        const CRect& box = rows[r][c].box;
        if (ColumnOf(starts, box) != ColumnOf(starts, rows[r][c - 1].box)) continue;
        // Cells that begin at the same place (lines read over each other) share a column
        // whatever the starts; the row's order keeps them apart. Each start added is thus a new
        // left edge, and there are only so many.
        if (std::binary_search(starts.begin(), starts.end(), box.left)) continue;
        starts.insert(std::upper_bound(starts.begin(), starts.end(), box.left), box.left);
        split = true;
      }
    }
  }
  return starts;
}

} // namespace

std::vector<SheetRow> SheetRows(const CPageLayout& page) {
  std::vector<Row> grouped = GroupRows(page);
  std::vector<std::vector<Cell>> cells;
  cells.reserve(grouped.size());
  for (Row& row : grouped) cells.push_back(CutCells(row));

  // A table is a run of rows with several cells; a row of one cell between two such rows (a
  // table row with empty cells) belongs to it.
  const auto isTableRow = [&](size_t r) {
    if (cells[r].size() > 1) return true;
    return r > 0 && r + 1 < cells.size() && cells[r - 1].size() > 1 && cells[r + 1].size() > 1;
  };

  std::vector<SheetRow> rows(cells.size());
  for (size_t first = 0; first < cells.size();) {
    if (!isTableRow(first)) {
      for (Cell& cell : cells[first]) rows[first].cells.push_back({0, std::move(cell.text)});
      ++first;
      continue;
    }
    size_t last = first;
    while (last + 1 < cells.size() && isTableRow(last + 1)) ++last;
    const std::vector<int> starts = ColumnStarts(cells, first, last);
    for (size_t r = first; r <= last; ++r) {
      int previous = -1;
      for (Cell& cell : cells[r]) {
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
