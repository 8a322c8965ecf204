// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/RowLayout.h"

#include <algorithm>

namespace KOVA::writers {
namespace {

// Two lines belong to one row when they share at least this part of the smaller one's height.
constexpr double kRowOverlap = 0.5;
// A gap between two words this many times the line's height or wider separates cells: far wider
// than the spaces of even loosely justified text.
constexpr double kCellGap = 1.0;

Distance Between(int from, int to) {
  return static_cast<Distance>(to) - from;
}

Distance Height(const CRect& box) {
  return Between(box.top, box.bottom);
}

Distance Overlap(const CRect& a, const CRect& b) {
  return Between(std::max(a.top, b.top), std::min(a.bottom, b.bottom));
}

} // namespace

std::vector<LaidRow> GroupRows(const CPageLayout& page) {
  struct PageLine {
    const CTextLine* line;
    bool inTable;
  };
  std::vector<PageLine> lines;
  for (const CBlock& block : page.blocks)
    for (const CParagraph& paragraph : block.paragraphs)
      for (const CTextLine& line : paragraph.lines)
        if (!line.words.empty()) lines.push_back({&line, block.kind == CBlock::Kind::Table});
  // Top to bottom; a stable sort keeps the recogniser's order for lines at the same height.
  std::stable_sort(lines.begin(), lines.end(), [](const PageLine& a, const PageLine& b) {
    return a.line->box.top < b.line->box.top;
  });

  std::vector<LaidRow> rows;
  for (const PageLine& placed : lines) {
    const CTextLine& line = *placed.line;
    LaidRow* best = nullptr;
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
      rows.push_back({line.box, {}, {}, {}, false});
      best = &rows.back();
    }
    best->box.top = std::min(best->box.top, line.box.top);
    best->box.bottom = std::max(best->box.bottom, line.box.bottom);
    best->box.left = std::min(best->box.left, line.box.left);
    best->box.right = std::max(best->box.right, line.box.right);
    best->lineHeights.push_back(Height(line.box));
    best->inTableBlock = best->inTableBlock || placed.inTable;
    const size_t index = best->lines.size();
    best->lines.push_back(&line);
    for (const CWord& word : line.words) best->words.push_back({&word, index});
  }
  // Rows may have grown past each other; put them back in order of their tops.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const LaidRow& a, const LaidRow& b) { return a.box.top < b.box.top; });
  return rows;
}

std::vector<LaidCell> CutCells(LaidRow& row) {
  std::stable_sort(
      row.words.begin(), row.words.end(),
      [](const PlacedWord& a, const PlacedWord& b) { return a.word->box.left < b.word->box.left; });
  std::vector<Distance> heights = row.lineHeights;
  std::nth_element(heights.begin(),
                   heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2),
                   heights.end());
  const double wideGap = kCellGap * static_cast<double>(heights[heights.size() / 2]);
  std::vector<LaidCell> cells;
  std::vector<std::vector<const CWord*>> words;
  for (size_t n = 0; n < row.words.size(); ++n) {
    const PlacedWord& placed = row.words[n];
    const bool newCell = n == 0 || placed.line != row.words[n - 1].line ||
                         static_cast<double>(Between(row.words[n - 1].word->box.right,
                                                     placed.word->box.left)) >= wideGap;
    if (newCell) {
      cells.push_back({placed.word->box, {}, 0});
      words.emplace_back();
    } else {
      CRect& box = cells.back().box;
      box.right = std::max(box.right, placed.word->box.right);
      box.top = std::min(box.top, placed.word->box.top);
      box.bottom = std::max(box.bottom, placed.word->box.bottom);
    }
    words.back().push_back(placed.word);
  }
  for (size_t n = 0; n < cells.size(); ++n) {
    cells[n].text = JoinWords(words[n]);
    cells[n].words = words[n].size();
  }
  return cells;
}

int ColumnOf(const std::vector<int>& starts, const CRect& box) {
  const auto after = std::upper_bound(starts.begin(), starts.end(), box.left);
  return after == starts.begin() ? 0 : static_cast<int>(after - starts.begin()) - 1;
}

std::vector<int> ColumnStarts(const std::vector<std::vector<LaidCell>>& rows, size_t first,
                              size_t last, bool splitSpanning) {
  std::vector<std::pair<int, int>> spans;
  for (size_t r = first; r <= last; ++r)
    for (const LaidCell& cell : rows[r]) spans.emplace_back(cell.box.left, cell.box.right);
  std::sort(spans.begin(), spans.end());
  std::vector<int> starts;
  int reach = 0;
  for (const auto& [left, right] : spans) {
    if (starts.empty() || left >= reach) starts.push_back(left);
    reach = std::max(reach, right);
  }
  for (bool split = splitSpanning; split;) {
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

} // namespace KOVA::writers
