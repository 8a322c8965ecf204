// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/FlowingText.h"

#include "ocr/writers/TableLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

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

// Column widths in twips at the page's resolution, narrowed alike to fit the sheet's text width.
std::vector<int> ColumnTwips(const PageTable& table, const CPageLayout& page,
                             const PageGeometry& sheet) {
  const unsigned resolution = page.resolution > 0 ? page.resolution : kAssumedResolution;
  std::vector<double> widths;
  double total = 0;
  for (const std::int64_t pixels : table.columnWidths) {
    const double twips = std::clamp(static_cast<double>(pixels) * kTwipsPerInch / resolution,
                                    static_cast<double>(kMinColumn), static_cast<double>(kMaxSide));
    widths.push_back(twips);
    total += twips;
  }
  const double room = std::max(sheet.width - sheet.marginLeft - sheet.marginRight, kMinSide / 2);
  const double scale = total > room ? room / total : 1.0;
  std::vector<int> twips;
  for (const double width : widths)
    twips.push_back(std::max(1, static_cast<int>(std::floor(width * scale))));
  return twips;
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

// The paragraphs of the page's text, less the lines of `tables`, and the tables in their place.
std::vector<FlowItem> Flow(const CPageLayout& page, const std::vector<PageTable>& tables) {
  struct Placed {
    FlowItem item;
    float size;
    size_t weight;
  };
  const PageGeometry sheet = SheetOf(page);
  std::vector<Placed> placed;
  for (const ReadingItem& item : ReadingOrder(page, tables)) {
    if (const auto* paragraph = std::get_if<CParagraph>(&item)) {
      FlowParagraph flow;
      flow.rightToLeft = !paragraph->leftToRight;
      for (const CTextLine& line : paragraph->lines) AppendParagraphLine(flow.text, LineText(line));
      placed.push_back({std::move(flow), ParagraphSize(*paragraph), paragraph->lines.size()});
      continue;
    }
    const PageTable& table = *std::get<const PageTable*>(item);
    FlowTable flow;
    flow.columnWidths = ColumnTwips(table, page, sheet);
    flow.rows = table.rows;
    placed.push_back({std::move(flow), table.pointSize, table.rows.size()});
  }

  std::vector<float> sizes;
  std::vector<size_t> weights;
  for (const Placed& item : placed) {
    sizes.push_back(item.size);
    weights.push_back(item.weight);
  }
  SnapSizes(sizes, weights);
  std::vector<FlowItem> items;
  for (size_t n = 0; n < placed.size(); ++n) {
    std::visit([&](auto& item) { item.halfPoints = HalfPoints(sizes[n]); }, placed[n].item);
    items.push_back(std::move(placed[n].item));
  }
  return items;
}

} // namespace

std::vector<ReadingItem> ReadingOrder(const CPageLayout& page,
                                      const std::vector<PageTable>& tables) {
  std::vector<CParagraph> paragraphs;
  std::vector<CRect> boxes;
  const std::vector<CBlock> cut =
      tables.empty() ? std::vector<CBlock>() : BlocksBesideTables(page, tables);
  for (const CBlock& block : tables.empty() ? page.blocks : cut) {
    for (CParagraph& paragraph : TextParagraphs(block)) {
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
