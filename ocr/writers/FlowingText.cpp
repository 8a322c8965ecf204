// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/FlowingText.h"

#include "ocr/writers/TableLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <type_traits>

namespace KOVA::writers {
namespace {

// Word processors take text sizes of 1 to 1638 points and pages up to 22 inches a side.
constexpr int kMinHalfPoints = 2;
constexpr int kMaxHalfPoints = 3276;
constexpr int kDefaultHalfPoints = 24;
constexpr int kTwipsPerInch = 1440;
constexpr int kMinSide = kTwipsPerInch;
constexpr int kMaxSide = 22 * kTwipsPerInch;
constexpr int kMinMargin = kTwipsPerInch / 10;
constexpr int kMaxMargin = kTwipsPerInch;
// A page without a usable size is taken as A4.
constexpr int kA4Width = 11906;
constexpr int kA4Height = 16838;
constexpr unsigned kAssumedResolution = 300;
// The narrowest column a table is given: a tenth of an inch.
constexpr int kMinColumn = kTwipsPerInch / 10;
// A cell's text is given this much more room than it takes on the page, between the margins
// word processors set in cells (108 twips each side).
constexpr double kCellTextRoom = 1.15;
constexpr double kInnerCellTextRoom = 1.05;
constexpr double kCellMargin = 108;
// Paragraph sizes this part apart or closer are taken as one size.
constexpr float kSizeTolerance = 0.12F;

template <typename T> T Median(std::vector<T> values) {
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// The size of a paragraph's text: the median of its lines' sizes, each line's the median of its
// words'. Zero when none has a size.
float ParagraphSize(const CParagraph& paragraph) {
  std::vector<float> lineSizes;
  for (const CTextLine& line : paragraph.lines) {
    std::vector<float> sizes;
    for (const CWord& word : line.words)
      if (word.pointSize > 0) sizes.push_back(word.pointSize);
    if (!sizes.empty()) lineSizes.push_back(Median(sizes));
  }
  return lineSizes.empty() ? 0 : Median(lineSizes);
}

int HalfPoints(float points) {
  if (!(points > 0)) return kDefaultHalfPoints;
  // Clamped before rounding: a size beyond what a long holds has no rounded value.
  const float halfPoints = std::clamp(points * 2.0F, static_cast<float>(kMinHalfPoints),
                                      static_cast<float>(kMaxHalfPoints));
  return static_cast<int>(std::lround(halfPoints));
}

// The recogniser measures each line afresh, so text of one size comes out a point or so apart
// from paragraph to paragraph. Sizes close to the page's most common one (counted in lines, to
// the half point) take it, then those close to the most common of the rest, and so on; headings
// and small print, further apart, keep theirs.
void SnapSizes(std::vector<float>& sizes, const std::vector<size_t>& weights) {
  std::vector<bool> done(sizes.size(), false);
  for (size_t n = 0; n < sizes.size(); ++n) done[n] = !(sizes[n] > 0);
  for (;;) {
    std::map<int, size_t> linesOfSize; // by half points
    for (size_t n = 0; n < sizes.size(); ++n)
      if (!done[n]) linesOfSize[HalfPoints(sizes[n])] += weights[n];
    if (linesOfSize.empty()) return;
    const int common =
        std::max_element(linesOfSize.begin(), linesOfSize.end(), [](const auto& a, const auto& b) {
          return a.second < b.second;
        })->first;
    const float centre = static_cast<float>(common) / 2.0F;
    // The common size itself always belongs, however small.
    const auto belongs = [&](size_t n) {
      return !done[n] && (HalfPoints(sizes[n]) == common ||
                          std::abs(sizes[n] - centre) <= kSizeTolerance * centre);
    };
    for (size_t n = 0; n < sizes.size(); ++n) {
      if (!belongs(n)) continue;
      sizes[n] = centre;
      done[n] = true;
    }
  }
}

// Pixels in twentieths of a point: beyond an int for the widest pictures at the lowest
// resolutions.
long Twips(int pixels, unsigned resolution) {
  return std::lround(static_cast<double>(pixels) * kTwipsPerInch / resolution);
}

int ClampedTwips(int pixels, unsigned resolution, int lowest, int highest) {
  return static_cast<int>(std::clamp<long>(Twips(pixels, resolution), lowest, highest));
}

// The blocks of the page less the lines of its tables: a block is cut where a table line was,
// so that the text before a table and the text after it stay apart.
std::vector<CBlock> BlocksBesideTables(const CPageLayout& page,
                                       const std::vector<PageTable>& tables) {
  std::set<const CTextLine*> inTables;
  for (const PageTable& table : tables) inTables.insert(table.lines.begin(), table.lines.end());
  std::vector<CBlock> blocks;
  for (const CBlock& block : page.blocks) {
    CBlock piece{block.kind, block.box, {}};
    for (const CParagraph& paragraph : block.paragraphs) {
      CParagraph part{paragraph.box, paragraph.leftToRight, {}};
      for (const CTextLine& line : paragraph.lines) {
        if (!inTables.contains(&line)) {
          part.lines.push_back(line);
          continue;
        }
        if (!part.lines.empty()) piece.paragraphs.push_back(part);
        part.lines.clear();
        if (!piece.paragraphs.empty()) blocks.push_back(piece);
        piece.paragraphs.clear();
      }
      if (!part.lines.empty()) piece.paragraphs.push_back(std::move(part));
    }
    if (!piece.paragraphs.empty()) blocks.push_back(std::move(piece));
  }
  return blocks;
}

using Distance = std::int64_t;

// Blocks overlapping from top to bottom by more than this part of the shorter one stand side by
// side.
constexpr double kSideBySide = 0.5;

size_t TextLineCount(const CBlock& block) {
  size_t lines = 0;
  for (const CParagraph& paragraph : block.paragraphs)
    for (const CTextLine& line : paragraph.lines) lines += line.words.empty() ? 0U : 1U;
  return lines;
}

bool Beside(const CBlock& a, const CBlock& b) {
  if (TextLineCount(a) < 2 || TextLineCount(b) < 2) return false;
  if (!(b.box.left >= a.box.right || b.box.right <= a.box.left)) return false;
  const Distance overlap = std::min<Distance>(a.box.bottom, b.box.bottom) -
                           std::max<Distance>(a.box.top, b.box.top);
  const Distance lower = std::min<Distance>(static_cast<Distance>(a.box.bottom) - a.box.top,
                                            static_cast<Distance>(b.box.bottom) - b.box.top);
  return lower > 0 && static_cast<double>(overlap) > kSideBySide * static_cast<double>(lower);
}

bool SharesWidth(Distance left, Distance right, const CRect& box) {
  return box.left < right && left < box.right;
}

// The left edge (from the sheet's) and the width of the column an item is written in, in twips.
std::pair<double, double> FrameOf(const PageGeometry& sheet, const FlowPlace& place) {
  const double textWidth =
      std::max(sheet.width - sheet.marginLeft - sheet.marginRight, kMinSide / 2);
  const int columns = std::max(place.columns, 1);
  const double width = (textWidth - static_cast<double>(columns - 1) * place.gutter) / columns;
  return {sheet.marginLeft + place.column * (width + place.gutter), width};
}

// Where a table goes among the paragraphs, whose boxes are given in reading order: after the
// last one above it that shares some of its width (a paragraph of its column, on a page of
// several), else after the last one above it; first when none is.
size_t TablePlace(const std::vector<CRect>& paragraphs, const CRect& table) {
  size_t place = 0;
  size_t sharing = 0;
  for (size_t n = 0; n < paragraphs.size(); ++n) {
    const CRect& box = paragraphs[n];
    if (box.top >= table.top) continue;
    place = n + 1;
    if (box.left < table.right && table.left < box.right) sharing = n + 1;
  }
  return sharing > 0 ? sharing : place;
}

const FlowPlace& PlaceOf(const FlowItem& item) {
  return std::visit([](const auto& it) -> const FlowPlace& { return it.place; }, item);
}

// A type's own distance from line to line, in parts of its size.
constexpr double kOwnLineSpacing = 1.15;
// Distances from line to line within this range of parts of the size are kept as the page's.
constexpr double kLeastLineSpacing = 1.0;
constexpr double kMostLineSpacing = 2.5;
// Space above a paragraph or a table as the page's, up to this many twips (an inch).
constexpr int kMostSpaceBefore = kTwipsPerInch;
// Cells of a column whose edges lie this many parts of a line's height apart share that edge.
constexpr double kSameCellEdge = 0.5;

FlowRun TextRun(const CWord& word) {
  FlowRun run;
  run.text = word.text;
  run.bold = word.bold;
  run.italic = word.italic;
  run.sansSerif = word.sansSerif;
  run.colour = word.colour;
  return run;
}

// Adds `text` in the type of `like` to the runs, to the last run where it is of that type.
void AddText(std::vector<FlowRun>& runs, const std::string& text, const FlowRun& like) {
  if (text.empty()) return;
  if (!runs.empty() && runs.back().kind == FlowRun::Kind::Text && runs.back().SameType(like)) {
    runs.back().text += text;
    return;
  }
  FlowRun run = like;
  run.kind = FlowRun::Kind::Text;
  run.text = text;
  runs.push_back(std::move(run));
}

void AddBreak(std::vector<FlowRun>& runs, FlowRun::Kind kind) {
  FlowRun run;
  run.kind = kind;
  runs.push_back(std::move(run));
}

// The words joined as JoinWords does, into the runs; a space between two words is of the type
// of the word before it.
std::string AddWords(std::vector<FlowRun>& runs, const std::vector<const CWord*>& words) {
  const std::vector<bool> spaces = WordSpaces(words);
  std::string text;
  for (size_t n = 0; n < words.size(); ++n) {
    if (spaces[n]) {
      AddText(runs, " ", TextRun(*words[n - 1]));
      text += ' ';
    }
    AddText(runs, words[n]->text, TextRun(*words[n]));
    text += words[n]->text;
  }
  return text;
}

// Removes the last `bytes` of the runs' text (a hyphen where a divided word is joined again).
void DropEnd(std::vector<FlowRun>& runs, size_t bytes) {
  while (bytes > 0 && !runs.empty()) {
    FlowRun& last = runs.back();
    if (last.kind != FlowRun::Kind::Text) return;
    const size_t take = std::min(bytes, last.text.size());
    last.text.erase(last.text.size() - take);
    bytes -= take;
    if (last.text.empty()) runs.pop_back();
  }
}

// The paragraph as text and runs: its lines flow on as AppendParagraphLine joins them, or keep
// their breaks, as its shape says.
void SetText(FlowParagraph& flow, const CParagraph& paragraph, const ParagraphShape& shape) {
  for (size_t n = 0; n < paragraph.lines.size(); ++n) {
    const CTextLine& line = paragraph.lines[n];
    std::vector<const CWord*> left;
    std::vector<const CWord*> right;
    for (size_t w = 0; w < line.words.size(); ++w)
      (w < shape.lines[n].rightPart ? left : right).push_back(&line.words[w]);
    std::vector<FlowRun> runs;
    const std::string text = AddWords(runs, left);
    if (n > 0 && shape.lines[n - 1].breakAfter) {
      flow.text += '\n';
      AddBreak(flow.runs, FlowRun::Kind::LineBreak);
    } else if (n > 0 && !text.empty() && !flow.text.empty()) {
      std::string joined = flow.text;
      AppendParagraphLine(joined, text);
      const size_t kept = joined.size() - text.size();
      if (kept > flow.text.size()) {
        const FlowRun* before = nullptr;
        for (const FlowRun& run : flow.runs)
          if (run.kind == FlowRun::Kind::Text) before = &run;
        AddText(flow.runs, joined.substr(flow.text.size(), kept - flow.text.size()),
                before != nullptr ? *before : FlowRun{});
      } else {
        DropEnd(flow.runs, flow.text.size() - kept);
      }
      flow.text = joined.substr(0, kept);
    }
    flow.text += text;
    for (FlowRun& run : runs) {
      if (!flow.runs.empty() && flow.runs.back().kind == FlowRun::Kind::Text && run.SameType(flow.runs.back()))
        flow.runs.back().text += run.text;
      else
        flow.runs.push_back(std::move(run));
    }
    if (!right.empty()) {
      flow.text += '\t';
      AddBreak(flow.runs, FlowRun::Kind::Tab);
      flow.text += AddWords(flow.runs, right);
    }
  }
}

template <typename T> T MedianOf(std::vector<T> values) {
  return values.empty() ? T{} : Median(std::move(values));
}

// The median distance from the top of one line to the top of the next.
Distance LinePitch(const std::vector<CRect>& lines) {
  std::vector<Distance> pitches;
  for (size_t n = 1; n < lines.size(); ++n) {
    const Distance pitch = static_cast<Distance>(lines[n].top) - lines[n - 1].top;
    if (pitch > 0) pitches.push_back(pitch);
  }
  return MedianOf(pitches);
}

// The alignment of a table's column: its cells share a right edge, or a centre, and not a left
// one. The first row (a header) is left out where the column has others to tell, from `from`.
Alignment ColumnAlignment(const PageTable& table, size_t column, size_t from = 1) {
  std::vector<double> lefts, rights, centres;
  std::vector<Distance> heights;
  const size_t first = table.cellWords.size() > 2 ? from : 0;
  for (size_t r = first; r < table.cellWords.size(); ++r) {
    if (column >= table.cellWords[r].size() || table.cellWords[r][column].empty()) continue;
    const std::vector<const CWord*>& words = table.cellWords[r][column];
    CRect box = words.front()->box;
    for (const CWord* word : words) {
      box.left = std::min(box.left, word->box.left);
      box.right = std::max(box.right, word->box.right);
    }
    lefts.push_back(box.left);
    rights.push_back(box.right);
    centres.push_back((static_cast<double>(box.left) + box.right) / 2);
    heights.push_back(static_cast<Distance>(table.rowBoxes[r].bottom) - table.rowBoxes[r].top);
  }
  if (lefts.size() < 2) return Alignment::Left;
  const double same = kSameCellEdge * static_cast<double>(MedianOf(heights));
  const auto spread = [](const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end()) -
           *std::min_element(values.begin(), values.end());
  };
  const double left = spread(lefts);
  const double right = spread(rights);
  const double centre = spread(centres);
  // Cells of one width (figures of as many digits) share both edges: their header tells.
  if (left < same && right < same && first > 0) return ColumnAlignment(table, column, 0);
  if (right < left && right <= centre && right < same) return Alignment::Right;
  if (centre < left && centre < right && centre < same) return Alignment::Centre;
  return Alignment::Left;
}

// Column widths in twips at the page's resolution, narrowed alike to fit the sheet's text width.
// A column ends where its text does on the page: after its longest cell where it is aligned right
// or centred, before the next column's text where that is aligned left (midway where both
// hold), so that each cell's text stands where the page has it. `indent` is set to the
// table's left edge from the left margin.
std::vector<int> ColumnTwips(const PageTable& table, const CPageLayout& page,
                             const PageGeometry& sheet, const std::vector<Alignment>& alignments,
                             int* indent) {
  const unsigned resolution = page.resolution > 0 ? page.resolution : kAssumedResolution;
  const double twipsPerPixel = static_cast<double>(kTwipsPerInch) / resolution;
  const size_t columns = table.columnWidths.size();
  // The extent of each column's text and its widest cell, in pixels.
  std::vector<std::int64_t> lefts(columns, 0), rights(columns, 0), widest(columns, 0);
  std::vector<bool> filled(columns, false);
  for (const auto& row : table.cellWords) {
    for (size_t c = 0; c < columns && c < row.size(); ++c) {
      if (row[c].empty()) continue;
      std::int64_t left = row[c].front()->box.left;
      std::int64_t right = row[c].front()->box.right;
      for (const CWord* word : row[c]) {
        left = std::min<std::int64_t>(left, word->box.left);
        right = std::max<std::int64_t>(right, word->box.right);
      }
      lefts[c] = filled[c] ? std::min(lefts[c], left) : left;
      rights[c] = filled[c] ? std::max(rights[c], right) : right;
      widest[c] = std::max(widest[c], right - left);
      filled[c] = true;
    }
  }
  const bool measured = std::all_of(filled.begin(), filled.end(), [](bool f) { return f; });
  const double margin = kCellMargin / twipsPerPixel; // pixels
  std::vector<double> widths;
  double total = 0;
  double start = measured ? static_cast<double>(lefts[0]) - margin : 0;
  if (measured && indent != nullptr)
    *indent = static_cast<int>(
        std::clamp<long>(std::lround(start * twipsPerPixel) - sheet.marginLeft,
                         -static_cast<long>(sheet.marginLeft), kMaxSide / 2));
  for (size_t c = 0; c < columns; ++c) {
    double pixels = static_cast<double>(table.columnWidths[c]);
    if (measured) {
      const bool alignedLeft = c >= alignments.size() || alignments[c] == Alignment::Left;
      double end = static_cast<double>(rights[c]) + margin;
      if (c + 1 < columns) {
        const bool nextLeft = c + 1 >= alignments.size() || alignments[c + 1] == Alignment::Left;
        const double beforeNext = static_cast<double>(lefts[c + 1]) - margin;
        if (alignedLeft || !nextLeft)
          end = alignedLeft ? beforeNext : end;
        else
          end = (static_cast<double>(rights[c]) + static_cast<double>(lefts[c + 1])) / 2;
      }
      pixels = end - start;
      start = end;
    }
    // Room for the widest cell's text between the cells' margins, with a little to spare (in the
    // last column, which nothing on the page bounds, for a type a little wider than the page's):
    // a cell too narrow wraps its text and the table grows.
    const double needed =
        static_cast<double>(widest[c]) * twipsPerPixel *
            (c + 1 == columns ? kCellTextRoom : kInnerCellTextRoom) +
        2 * kCellMargin;
    const double twips = std::clamp(std::max(pixels * twipsPerPixel, needed),
                                    static_cast<double>(kMinColumn), static_cast<double>(kMaxSide));
    widths.push_back(twips);
    total += twips;
  }
  const double room = std::max(sheet.width - sheet.marginLeft - sheet.marginRight, kMinSide / 2);
  const double scale = total > room ? room / total : 1.0;
  std::vector<int> twips;
  long used = 0;
  for (const double width : widths) {
    twips.push_back(std::max(1, static_cast<int>(std::floor(width * scale))));
    used += twips.back();
  }
  // Moved right only as far as the table still ends within the right margin.
  if (indent != nullptr && *indent > 0)
    *indent = static_cast<int>(std::clamp<long>(static_cast<long>(room) - used, 0, *indent));
  return twips;
}

FlowTable TableOf(const PageTable& table, const CPageLayout& page, const PageGeometry& sheet) {
  FlowTable flow;
  for (size_t c = 0; c < table.columnWidths.size(); ++c)
    flow.columnAlignments.push_back(ColumnAlignment(table, c));
  flow.columnWidths = ColumnTwips(table, page, sheet, flow.columnAlignments, &flow.indent);
  flow.rows = table.rows;
  for (const auto& row : table.cellWords) {
    flow.cells.emplace_back();
    for (const auto& words : row) {
      flow.cells.back().emplace_back();
      AddWords(flow.cells.back().back(), words);
    }
  }
  return flow;
}

// The paragraphs of the page's text, less the lines of `tables`, and the tables in their place:
// the order of ReadingOrder (the same blocks, paragraphs and TablePlace), walked here block by
// block because a paragraph's shape needs the column its block stands in. Unlike plain text, a
// line takes in the text set apart beside it (JoinTextSetApart), and paragraphs the recogniser
// parted within one setting of short lines are one (JoinSetLines).
std::vector<FlowItem> Flow(const CPageLayout& page, const std::vector<PageTable>& tables) {
  struct Placed {
    FlowItem item;
    float size;
    size_t weight;
    // Pixels: the top of its first line and of its last, and the distance from line to line.
    int top = 0;
    int lastTop = 0;
    Distance pitch = 0;
  };
  std::vector<Placed> paragraphs;
  std::vector<CRect> boxes;
  // Text set apart beside a line joins it here only: plain text keeps the recogniser's blocks.
  std::vector<CBlock> blocks = tables.empty() ? page.blocks : BlocksBesideTables(page, tables);
  JoinTextSetApart(blocks);
  const std::vector<TextColumn> columns = BlockColumns(blocks);
  const PageGeometry sheet = SheetOf(page);
  const unsigned resolution = page.resolution > 0 ? page.resolution : kAssumedResolution;
  const std::vector<PlacedBlock> order = BlockReadingOrder(blocks);
  const double textWidth =
      std::max(sheet.width - sheet.marginLeft - sheet.marginRight, kMinSide / 2);
  // Each passage's gutter: the narrowest gap between two of its columns' blocks, in twips.
  std::map<int, long> gutters;
  {
    std::map<std::pair<int, int>, std::pair<int, int>> extents; // passage, column: left, right
    for (const PlacedBlock& at : order) {
      if (at.passage == 0) continue;
      const CRect& box = blocks[at.block].box;
      const auto [it, fresh] = extents.try_emplace({at.passage, at.column}, box.left, box.right);
      if (!fresh) {
        it->second.first = std::min(it->second.first, box.left);
        it->second.second = std::max(it->second.second, box.right);
      }
    }
    for (const auto& [key, extent] : extents) {
      const auto next = extents.find({key.first, key.second + 1});
      if (next == extents.end()) continue;
      const long gap = Twips(std::max(next->second.first - extent.second, 0), resolution);
      const auto [it, fresh] = gutters.try_emplace(key.first, gap);
      if (!fresh) it->second = std::min(it->second, gap);
    }
  }
  for (const PlacedBlock& at : order) {
    const size_t b = at.block;
    FlowPlace place{at.passage, at.columns, at.column, 0, at.rightToLeft};
    if (at.passage != 0) {
      const long room = static_cast<long>(textWidth) / (2L * at.columns);
      place.gutter = static_cast<int>(std::clamp<long>(gutters[at.passage], 0, room));
    }
    const auto [frameLeft, frameWidth] = FrameOf(sheet, place);
    for (const CParagraph& paragraph : JoinSetLines(TextParagraphs(blocks[b]), columns[b])) {
      FlowParagraph flow;
      flow.place = place;
      flow.rightToLeft = !paragraph.leftToRight;
      const ParagraphShape shape = ShapeOf(paragraph, columns[b]);
      SetText(flow, paragraph, shape);
      if (flow.text.empty()) continue;
      flow.alignment = shape.alignment;
      std::vector<CRect> lines;
      bool apart = false;
      for (size_t n = 0; n < paragraph.lines.size(); ++n) {
        lines.push_back(paragraph.lines[n].box);
        apart = apart || shape.lines[n].rightPart < paragraph.lines[n].words.size();
      }
      if (apart)
        flow.rightTab = static_cast<int>(
            std::clamp(Twips(columns[b].right, resolution) - std::lround(frameLeft), 0L, static_cast<long>(kMaxSide)));
      if (flow.alignment == Alignment::Left || flow.alignment == Alignment::Justified) {
        int left = paragraph.box.left;
        for (const CRect& line : lines) left = std::min(left, line.left);
        const long indent = Twips(std::max(left, 0), resolution) - std::lround(frameLeft);
        // Less than a tenth of an inch is the margin itself, measured from another line.
        if (indent > kTwipsPerInch / 10) flow.leftIndent = static_cast<int>(std::min<long>(indent, kMaxSide));
      }
      // Centred and right-aligned lines are set between indents that put their middle or their
      // right edge where the page has it.
      if (flow.alignment == Alignment::Centre || flow.alignment == Alignment::Right) {
        std::vector<double> edges;
        for (const CRect& line : lines)
          edges.push_back(flow.alignment == Alignment::Right
                              ? static_cast<double>(line.right)
                              : (static_cast<double>(line.left) + line.right) / 2);
        const double edge = Median(edges) * kTwipsPerInch / resolution - frameLeft;
        const double width = frameWidth;
        const double left = flow.alignment == Alignment::Right ? 0 : std::max(0.0, 2 * edge - width);
        const double right =
            flow.alignment == Alignment::Right ? width - edge : std::max(0.0, width - 2 * edge);
        // Less than a tenth of an inch is the margin itself.
        if (left > kTwipsPerInch / 10) flow.leftIndent = static_cast<int>(std::min<double>(left, kMaxSide));
        if (right > kTwipsPerInch / 10) flow.rightIndent = static_cast<int>(std::min<double>(right, kMaxSide));
      }
      Placed placed{std::move(flow), ParagraphSize(paragraph), paragraph.lines.size()};
      placed.top = lines.front().top;
      placed.lastTop = lines.back().top;
      placed.pitch = LinePitch(lines);
      paragraphs.push_back(std::move(placed));
      boxes.push_back(paragraph.box);
    }
  }
  // Each paragraph's tables before it, in the order of their tops; those after the last at the
  // end.
  std::vector<std::vector<const PageTable*>> before(paragraphs.size() + 1);
  for (const PageTable& table : tables) before[TablePlace(boxes, table.box)].push_back(&table);
  std::vector<Placed> placed;
  for (size_t n = 0; n <= paragraphs.size(); ++n) {
    for (const PageTable* table : before[n]) {
      FlowTable flow = TableOf(*table, page, sheet);
      // A table between two paragraphs of one column of a passage stands in that column.
      if (n > 0 && n < paragraphs.size()) {
        const FlowPlace& above = std::get<FlowParagraph>(paragraphs[n - 1].item).place;
        const FlowPlace& below = std::get<FlowParagraph>(paragraphs[n].item).place;
        if (above.passage != 0 && above.SamePassage(below) && above.column == below.column) {
          flow.place = above;
          flow.indent -= static_cast<int>(std::lround(FrameOf(sheet, above).first)) - sheet.marginLeft;
        }
      }
      Placed item{std::move(flow), table->pointSize, table->rows.size()};
      item.top = table->box.top;
      item.lastTop = table->rowBoxes.empty() ? table->box.top : table->rowBoxes.back().top;
      item.pitch = LinePitch(table->rowBoxes);
      placed.push_back(std::move(item));
    }
    if (n < paragraphs.size()) placed.push_back(std::move(paragraphs[n]));
  }

  std::vector<float> sizes;
  std::vector<size_t> weights;
  for (const Placed& item : placed) {
    sizes.push_back(item.size);
    weights.push_back(item.weight);
  }
  SnapSizes(sizes, weights);
  // The distances from line to line and the spaces between paragraphs, now that the sizes are
  // known: a paragraph's space above is what the page leaves beyond the line spacing of the one
  // before.
  std::vector<int> pitches; // twips the document gives each item's lines
  std::vector<FlowItem> items;
  size_t passageStart = 0;
  for (size_t n = 0; n < placed.size(); ++n) {
    const int halfPoints = HalfPoints(sizes[n]);
    const double own = kOwnLineSpacing * halfPoints * 10;
    const long pitch = Twips(static_cast<int>(std::min<Distance>(placed[n].pitch, kMaxSide)), resolution);
    const auto measured = static_cast<double>(pitch);
    const bool kept = placed[n].pitch > 0 && measured >= kLeastLineSpacing * halfPoints * 10 &&
                      measured <= kMostLineSpacing * halfPoints * 10;
    pitches.push_back(kept ? static_cast<int>(pitch) : static_cast<int>(std::lround(own)));
    // A table's text stands in the middle of its rows, below their top edges.
    const auto inset = [&](size_t item) -> long {
      if (!std::holds_alternative<FlowTable>(placed[item].item)) return 0;
      const double text = kOwnLineSpacing * HalfPoints(sizes[item]) * 10;
      return std::max(0L, std::lround((pitches[item] - text) / 2));
    };
    // The first item of a column after the first is spaced from what stands above the passage,
    // as the first column's is.
    const FlowPlace& place = PlaceOf(placed[n].item);
    if (n == 0 || !place.SamePassage(PlaceOf(placed[n - 1].item))) passageStart = n;
    const bool columnTop =
        n > passageStart && place.column != PlaceOf(placed[n - 1].item).column;
    const size_t above = columnTop ? passageStart : n;
    int spaceBefore = 0;
    if (above > 0) {
      const long gap = Twips(placed[n].top, resolution) -
                       Twips(placed[above - 1].lastTop, resolution) - pitches[above - 1] -
                       inset(n);
      spaceBefore = static_cast<int>(std::clamp<long>(gap, 0, kMostSpaceBefore));
    }
    std::visit(
        [&](auto& item) {
          item.halfPoints = halfPoints;
          item.spaceBefore = spaceBefore;
          using Item = std::decay_t<decltype(item)>;
          if constexpr (std::is_same_v<Item, FlowParagraph>) {
            if (kept && placed[n].weight > 1) item.lineSpacing = static_cast<int>(pitch);
          } else {
            if (kept) item.rowHeight = static_cast<int>(pitch);
          }
        },
        placed[n].item);
    items.push_back(std::move(placed[n].item));
  }
  return items;
}

} // namespace

std::vector<PlacedBlock> BlockReadingOrder(const std::vector<CBlock>& blocks) {
  const size_t count = blocks.size();
  // Blocks side by side, joined into groups (each group a passage to be).
  std::vector<size_t> group(count);
  for (size_t n = 0; n < count; ++n) group[n] = n;
  const auto root = [&](size_t n) {
    while (group[n] != n) n = group[n] = group[group[n]];
    return n;
  };
  std::vector<bool> paired(count, false);
  for (size_t a = 0; a < count; ++a)
    for (size_t b = a + 1; b < count; ++b)
      if (Beside(blocks[a], blocks[b])) {
        group[root(b)] = root(a);
        paired[a] = paired[b] = true;
      }

  // Each group's columns: its blocks that share some width, left to right, with the blocks of no
  // group that stand within one column between the group's top and bottom.
  struct Passage {
    std::vector<std::pair<Distance, Distance>> columns; // left and right edges
    std::vector<std::vector<size_t>> blocks;            // of each column
    Distance top = 0;
    Distance bottom = 0;
  };
  std::map<size_t, Passage> passages;
  for (size_t n = 0; n < count; ++n) {
    if (!paired[n]) continue;
    Passage& passage = passages[root(n)];
    const CRect& box = blocks[n].box;
    passage.top = passage.blocks.empty() ? box.top : std::min<Distance>(passage.top, box.top);
    passage.bottom =
        passage.blocks.empty() ? box.bottom : std::max<Distance>(passage.bottom, box.bottom);
    size_t c = 0;
    while (c < passage.columns.size() &&
           !SharesWidth(passage.columns[c].first, passage.columns[c].second, box))
      ++c;
    if (c == passage.columns.size()) {
      passage.columns.emplace_back(box.left, box.right);
      passage.blocks.emplace_back();
    }
    passage.columns[c].first = std::min<Distance>(passage.columns[c].first, box.left);
    passage.columns[c].second = std::max<Distance>(passage.columns[c].second, box.right);
    passage.blocks[c].push_back(n);
  }
  std::vector<size_t> passageOf(count, count); // the group's root; count for none
  for (size_t n = 0; n < count; ++n)
    if (paired[n]) passageOf[n] = root(n);
  for (size_t n = 0; n < count; ++n) {
    if (paired[n] || TextLineCount(blocks[n]) == 0) continue;
    const CRect& box = blocks[n].box;
    const Distance middle = (static_cast<Distance>(box.top) + box.bottom) / 2;
    for (auto& [key, passage] : passages) {
      if (middle <= passage.top || middle >= passage.bottom) continue;
      size_t within = 0;
      size_t column = 0;
      for (size_t c = 0; c < passage.columns.size(); ++c)
        if (SharesWidth(passage.columns[c].first, passage.columns[c].second, box)) {
          ++within;
          column = c;
        }
      if (within != 1) continue;
      passage.blocks[column].push_back(n);
      passageOf[n] = key;
      break;
    }
  }
  for (auto& entry : passages) {
    // A name of its own, not a structured binding: the lambdas below capture it.
    Passage& passage = entry.second;
    // Clustering by shared width joins columns that came apart before a block bridged them: so
    // a passage whose columns overlap is taken as one column.
    std::vector<size_t> order(passage.columns.size());
    for (size_t c = 0; c < order.size(); ++c) order[c] = c;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return passage.columns[a].first < passage.columns[b].first;
    });
    Passage sorted{{}, {}, passage.top, passage.bottom};
    for (const size_t c : order) {
      std::sort(passage.blocks[c].begin(), passage.blocks[c].end(), [&](size_t a, size_t b) {
        return blocks[a].box.top < blocks[b].box.top;
      });
      sorted.columns.push_back(passage.columns[c]);
      sorted.blocks.push_back(std::move(passage.blocks[c]));
    }
    for (size_t c = 1; c < sorted.columns.size(); ++c)
      if (sorted.columns[c].first < sorted.columns[c - 1].second) sorted.columns.clear();
    passage = std::move(sorted);
  }

  std::vector<PlacedBlock> placed;
  std::set<size_t> done;
  int passagesRead = 0;
  for (size_t n = 0; n < count; ++n) {
    const auto found = passageOf[n] < count ? passages.find(passageOf[n]) : passages.end();
    if (found == passages.end() || found->second.columns.size() < 2) {
      if (found == passages.end()) {
        placed.push_back({n, 0, 1, 0});
      } else if (!done.contains(found->first)) {
        // Columns that overlap: the passage's blocks as one column, from the top.
        done.insert(found->first);
        std::vector<size_t> all;
        for (const auto& column : found->second.blocks) all.insert(all.end(), column.begin(), column.end());
        std::sort(all.begin(), all.end(),
                  [&](size_t a, size_t b) { return blocks[a].box.top < blocks[b].box.top; });
        for (const size_t b : all) placed.push_back({b, 0, 1, 0});
      }
      continue;
    }
    if (!done.insert(found->first).second) continue;
    const Passage& passage = found->second;
    ++passagesRead;
    const int columns = static_cast<int>(passage.columns.size());
    // Right-to-left script reads its columns from the right.
    size_t leftToRight = 0;
    size_t rightToLeft = 0;
    for (const auto& column : passage.blocks)
      for (const size_t b : column)
        for (const CParagraph& paragraph : blocks[b].paragraphs)
          ++(paragraph.leftToRight ? leftToRight : rightToLeft);
    const bool fromRight = rightToLeft > leftToRight;
    for (size_t k = 0; k < passage.blocks.size(); ++k) {
      const size_t c = fromRight ? passage.blocks.size() - 1 - k : k;
      for (const size_t b : passage.blocks[c])
        placed.push_back({b, passagesRead, columns, static_cast<int>(c), fromRight});
    }
  }
  return placed;
}

std::vector<ReadingItem> ReadingOrder(const CPageLayout& page,
                                      const std::vector<PageTable>& tables) {
  std::vector<CParagraph> paragraphs;
  std::vector<CRect> boxes;
  const std::vector<CBlock> cut =
      tables.empty() ? std::vector<CBlock>() : BlocksBesideTables(page, tables);
  const std::vector<CBlock>& blocks = tables.empty() ? page.blocks : cut;
  for (const PlacedBlock& at : BlockReadingOrder(blocks)) {
    for (CParagraph& paragraph : TextParagraphs(blocks[at.block])) {
      const bool hasText = std::any_of(
          paragraph.lines.begin(), paragraph.lines.end(), [](const CTextLine& line) {
            return std::any_of(line.words.begin(), line.words.end(),
                               [](const CWord& word) { return !word.text.empty(); });
          });
      if (!hasText) continue;
      boxes.push_back(paragraph.box);
      paragraphs.push_back(std::move(paragraph));
    }
  }
  // Each paragraph's tables before it, in the order of their tops; those after the last at the
  // end.
  std::vector<std::vector<const PageTable*>> before(paragraphs.size() + 1);
  for (const PageTable& table : tables) before[TablePlace(boxes, table.box)].push_back(&table);
  std::vector<ReadingItem> items;
  for (size_t n = 0; n <= paragraphs.size(); ++n) {
    for (const PageTable* table : before[n]) items.emplace_back(table);
    if (n < paragraphs.size()) items.emplace_back(std::move(paragraphs[n]));
  }
  return items;
}

std::vector<FlowParagraph> FlowingParagraphs(const CPageLayout& page) {
  std::vector<FlowParagraph> paragraphs;
  for (FlowItem& item : Flow(page, {}))
    paragraphs.push_back(std::move(std::get<FlowParagraph>(item)));
  return paragraphs;
}

std::vector<FlowItem> PageFlow(const CPageLayout& page) {
  return Flow(page, PageTables(page));
}

PageGeometry SheetOf(const CPageLayout& page) {
  PageGeometry sheet;
  if (page.width <= 0 || page.height <= 0) {
    sheet.width = kA4Width;
    sheet.height = kA4Height;
    sheet.marginLeft = sheet.marginRight = sheet.marginTop = sheet.marginBottom = kMaxMargin;
    return sheet;
  }
  const unsigned resolution = page.resolution > 0 ? page.resolution : kAssumedResolution;
  sheet.width = ClampedTwips(page.width, resolution, kMinSide, kMaxSide);
  sheet.height = ClampedTwips(page.height, resolution, kMinSide, kMaxSide);

  // Margins as the text left them on the paper.
  CRect text{page.width, page.height, 0, 0};
  for (const CBlock& block : page.blocks) {
    if (block.paragraphs.empty()) continue;
    text.left = std::min(text.left, block.box.left);
    text.top = std::min(text.top, block.box.top);
    text.right = std::max(text.right, block.box.right);
    text.bottom = std::max(text.bottom, block.box.bottom);
  }
  // Compared, not subtracted: blocks may reach as far as an int does.
  if (text.right <= text.left || text.bottom <= text.top) text = {0, 0, 0, 0};
  const auto margin = [&](int pixels, int side) {
    // Never more than a quarter of the sheet, so the text keeps at least half of it.
    return ClampedTwips(std::max(pixels, 0), resolution, std::min(kMinMargin, side / 4),
                        std::min(kMaxMargin, side / 4));
  };
  const bool hasText = text.right > text.left;
  sheet.marginLeft = margin(hasText ? text.left : page.width, sheet.width);
  sheet.marginRight = margin(hasText ? page.width - text.right : page.width, sheet.width);
  sheet.marginTop = margin(hasText ? text.top : page.height, sheet.height);
  sheet.marginBottom = margin(hasText ? page.height - text.bottom : page.height, sheet.height);
  return sheet;
}

} // namespace KOVA::writers
