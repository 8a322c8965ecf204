// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/ParagraphShape.h"

#include <algorithm>
#include <cstdint>

namespace KOVA {
namespace {

// In parts of the paragraph's line height.
// A gap between words this wide sets the words after it apart.
constexpr double kApartGap = 3.0;
// Text set apart ends this close to the column's right edge.
constexpr double kAtRightEdge = 1.0;
// The space before a word that would have fitted at a line's end.
constexpr double kWordSpace = 0.35;
// Edges this close are one edge.
constexpr double kSameEdge = 0.5;
// A line of a paragraph with this much room at its left and none at its right is right-aligned,
// with about as much at both sides centred.
constexpr double kWideRoom = 2.0;
// A first line indented by more than this against the others begins a paragraph set left.
constexpr double kIndent = 0.6;
// Boxes of two blocks overlapping by this part of the lower one's height stand side by side.
constexpr double kSideBySide = 0.5;
// Lines this much further apart than the lines of a paragraph begin another; where no paragraph
// tells the pitch, lines of their height are set this many heights apart at most.
constexpr double kJoinPitch = 1.25;
constexpr double kOwnPitch = 1.9;

using Distance = std::int64_t;

template <typename T> T Median(std::vector<T> values) {
  if (values.empty()) return T{};
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

Distance Width(const CRect& box) {
  return static_cast<Distance>(box.right) - box.left;
}

Distance Height(const CRect& box) {
  return static_cast<Distance>(box.bottom) - box.top;
}

size_t LineCount(const CBlock& block) {
  size_t lines = 0;
  for (const CParagraph& paragraph : block.paragraphs) lines += paragraph.lines.size();
  return lines;
}

// The box of the words of a line before `end`.
CRect WordsBox(const CTextLine& line, size_t end) {
  CRect box = line.box;
  if (end == 0 || end > line.words.size()) return box;
  box.left = line.words.front().box.left;
  box.right = line.words.front().box.right;
  for (size_t n = 0; n < end; ++n) {
    box.left = std::min(box.left, line.words[n].box.left);
    box.right = std::max(box.right, line.words[n].box.right);
  }
  return box;
}

bool EndsDividedWord(const CTextLine& line, const CTextLine& next) {
  if (line.words.empty() || next.words.empty()) return false;
  const std::string& last = line.words.back().text;
  std::string joined = last;
  AppendParagraphLine(joined, next.words.front().text);
  // A divided word is joined again without its hyphen.
  return joined.size() < last.size() + next.words.front().text.size();
}

} // namespace

std::vector<TextColumn> BlockColumns(const std::vector<CBlock>& blocks) {
  TextColumn page{0, 0};
  bool any = false;
  for (const CBlock& block : blocks) {
    for (const CParagraph& paragraph : block.paragraphs) {
      for (const CTextLine& line : paragraph.lines) {
        if (line.words.empty() || Width(line.box) <= 0) continue;
        page.left = any ? std::min(page.left, line.box.left) : line.box.left;
        page.right = any ? std::max(page.right, line.box.right) : line.box.right;
        any = true;
      }
    }
  }
  std::vector<TextColumn> columns;
  for (const CBlock& block : blocks) {
    bool beside = false;
    for (const CBlock& other : blocks) {
      if (&other == &block || LineCount(other) < 2 || LineCount(block) < 2) continue;
      const Distance overlap = std::min<Distance>(block.box.bottom, other.box.bottom) -
                               std::max<Distance>(block.box.top, other.box.top);
      const Distance lower = std::min(Height(block.box), Height(other.box));
      const bool apart = other.box.left >= block.box.right || other.box.right <= block.box.left;
      if (apart && static_cast<double>(overlap) > kSideBySide * static_cast<double>(lower))
        beside = true;
    }
    columns.push_back(beside ? TextColumn{block.box.left, block.box.right} : page);
  }
  return columns;
}

ParagraphShape ShapeOf(const CParagraph& paragraph, const TextColumn& column) {
  ParagraphShape shape;
  const std::vector<CTextLine>& lines = paragraph.lines;
  shape.lines.resize(lines.size());
  std::vector<Distance> heights;
  for (const CTextLine& line : lines) heights.push_back(Height(line.box));
  const auto height = static_cast<double>(Median(heights));
  if (lines.empty() || height <= 0 || column.right <= column.left) return shape;
  const auto columnWidth = static_cast<double>(column.right) - column.left;

  // Text set apart at the right.
  std::vector<CRect> boxes; // of each line's words before that
  for (size_t n = 0; n < lines.size(); ++n) {
    const CTextLine& line = lines[n];
    LineShape& lineShape = shape.lines[n];
    lineShape.rightPart = line.words.size();
    for (size_t w = 1; w < line.words.size() && paragraph.leftToRight; ++w) {
      const auto gap = static_cast<double>(line.words[w].box.left) - line.words[w - 1].box.right;
      if (gap > kApartGap * height &&
          static_cast<double>(column.right) - line.box.right < kAtRightEdge * height) {
        lineShape.rightPart = w;
        break;
      }
    }
    boxes.push_back(WordsBox(line, lineShape.rightPart));
  }

  // Breaks the writer chose.
  size_t roomy = 0;
  for (size_t n = 0; n + 1 < lines.size(); ++n) {
    const bool apart = shape.lines[n].rightPart < lines[n].words.size() ||
                       shape.lines[n + 1].rightPart < lines[n + 1].words.size();
    const double room = columnWidth - static_cast<double>(Width(boxes[n]));
    const double next =
        lines[n + 1].words.empty() ? 0 : static_cast<double>(Width(lines[n + 1].words.front().box));
    if (apart || (!EndsDividedWord(lines[n], lines[n + 1]) && room > next + kWordSpace * height))
      ++roomy;
  }
  const bool keepBreaks = lines.size() > 1 && 2 * roomy > lines.size() - 1;
  for (size_t n = 0; n + 1 < lines.size(); ++n) {
    const bool apart = shape.lines[n].rightPart < lines[n].words.size() ||
                       shape.lines[n + 1].rightPart < lines[n + 1].words.size();
    shape.lines[n].breakAfter = keepBreaks || apart;
  }

  // Alignment.
  const double same = kSameEdge * height;
  if (lines.size() == 1) {
    const double leftRoom = static_cast<double>(boxes[0].left) - column.left;
    const double rightRoom = static_cast<double>(column.right) - boxes[0].right;
    if (leftRoom > kWideRoom * height && rightRoom < same)
      shape.alignment = Alignment::Right;
    else if (leftRoom > kWideRoom * height && std::abs(leftRoom - rightRoom) < 2 * same)
      shape.alignment = Alignment::Centre;
    return shape;
  }
  const auto spread = [](const std::vector<double>& values) {
    return values.empty() ? 0.0
                          : *std::max_element(values.begin(), values.end()) -
                                *std::min_element(values.begin(), values.end());
  };
  std::vector<double> lefts, rights, centres, fullRights;
  for (size_t n = 0; n < boxes.size(); ++n) {
    lefts.push_back(boxes[n].left);
    rights.push_back(boxes[n].right);
    centres.push_back((static_cast<double>(boxes[n].left) + boxes[n].right) / 2);
    if (n + 1 < boxes.size()) fullRights.push_back(boxes[n].right);
  }
  // An indented first line does not make the paragraph's left edge ragged.
  std::vector<double> restLefts(lefts.begin() + 1, lefts.end());
  const bool indented = !restLefts.empty() &&
                        lefts[0] - *std::max_element(restLefts.begin(), restLefts.end()) >
                            kIndent * height &&
                        spread(restLefts) < same;
  // Lines of one middle are centred even where the first of two stands further right than the
  // second, as an indent would.
  const bool leftEdge = spread(lefts) < same;
  if (!leftEdge && spread(rights) < same) {
    shape.alignment = Alignment::Right;
  } else if (!leftEdge && spread(centres) < 2 * same) {
    shape.alignment = Alignment::Centre;
  } else if (leftEdge || indented) {
    const bool full = std::all_of(fullRights.begin(), fullRights.end(), [&](double right) {
      return static_cast<double>(column.right) - right < same;
    });
    if (full && !keepBreaks) shape.alignment = Alignment::Justified;
  }
  return shape;
}

std::vector<CParagraph> JoinSetLines(std::vector<CParagraph> paragraphs, const TextColumn& column) {
  if (paragraphs.size() < 2) return paragraphs;
  std::vector<Distance> pitches;
  for (const CParagraph& paragraph : paragraphs)
    for (size_t n = 1; n < paragraph.lines.size(); ++n) {
      const Distance pitch =
          static_cast<Distance>(paragraph.lines[n].box.top) - paragraph.lines[n - 1].box.top;
      if (pitch > 0) pitches.push_back(pitch);
    }
  const auto pitch = static_cast<double>(Median(pitches));
  const auto joins = [&](const CParagraph& above, const CParagraph& below) {
    // Each item of a list stays a paragraph of its own.
    if (above.lines.empty() || below.lines.empty() || above.leftToRight != below.leftToRight ||
        StartsListItem(LineText(below.lines.front())))
      return false;
    const CRect& last = above.lines.back().box;
    const CRect& first = below.lines.front().box;
    const auto height = static_cast<double>(std::min(Height(last), Height(first)));
    const auto apart = static_cast<double>(static_cast<Distance>(first.top) - last.top);
    if (height <= 0 || apart <= 0 || apart > (pitch > 0 ? kJoinPitch * pitch : kOwnPitch * height))
      return false;
    CParagraph joined = above;
    joined.lines.insert(joined.lines.end(), below.lines.begin(), below.lines.end());
    const ParagraphShape shape = ShapeOf(joined, column);
    for (size_t n = 0; n + 1 < shape.lines.size(); ++n)
      if (!shape.lines[n].breakAfter) return false;
    if (shape.alignment != Alignment::Left) return shape.alignment != Alignment::Justified;
    // Left is also what a paragraph of ragged edges is: the lines must share their left edge.
    int least = joined.lines.front().box.left;
    int most = least;
    for (const CTextLine& line : joined.lines) {
      least = std::min(least, line.box.left);
      most = std::max(most, line.box.left);
    }
    return static_cast<double>(most - least) < kSameEdge * height;
  };
  std::vector<CParagraph> joined;
  for (CParagraph& paragraph : paragraphs) {
    if (joined.empty() || !joins(joined.back(), paragraph)) {
      joined.push_back(std::move(paragraph));
      continue;
    }
    CParagraph& into = joined.back();
    into.box.left = std::min(into.box.left, paragraph.box.left);
    into.box.top = std::min(into.box.top, paragraph.box.top);
    into.box.right = std::max(into.box.right, paragraph.box.right);
    into.box.bottom = std::max(into.box.bottom, paragraph.box.bottom);
    into.lines.insert(into.lines.end(), std::make_move_iterator(paragraph.lines.begin()),
                      std::make_move_iterator(paragraph.lines.end()));
  }
  return joined;
}

void JoinTextSetApart(std::vector<CBlock>& blocks) {
  const std::vector<TextColumn> columns = BlockColumns(blocks);
  std::vector<bool> joined(blocks.size(), false);
  std::vector<bool> taken(blocks.size(), false); // blocks a line joined
  for (size_t d = 0; d < blocks.size(); ++d) {
    CBlock& alone = blocks[d];
    if (taken[d] || alone.paragraphs.size() != 1 || alone.paragraphs[0].lines.size() != 1) continue;
    const CTextLine& set = alone.paragraphs[0].lines[0];
    const Distance height = Height(set.box);
    if (set.words.empty() || height <= 0 ||
        static_cast<double>(columns[d].right) - set.box.right >=
            kAtRightEdge * static_cast<double>(height))
      continue;
    CTextLine* beside = nullptr;
    CParagraph* besideParagraph = nullptr;
    CBlock* besideBlock = nullptr;
    for (size_t o = 0; o < blocks.size() && beside == nullptr; ++o) {
      // A column of a passage has text beside it, not set apart.
      if (o == d || joined[o] || columns[o].right != columns[d].right) continue;
      for (CParagraph& paragraph : blocks[o].paragraphs) {
        if (!paragraph.leftToRight) continue;
        for (CTextLine& line : paragraph.lines) {
          const Distance lineHeight = Height(line.box);
          const Distance overlap = std::min<Distance>(line.box.bottom, set.box.bottom) -
                                   std::max<Distance>(line.box.top, set.box.top);
          const auto gap =
              static_cast<double>(static_cast<Distance>(set.box.left) - line.box.right);
          if (line.words.empty() || lineHeight <= 0 ||
              static_cast<double>(overlap) <=
                  kSideBySide * static_cast<double>(std::min(lineHeight, height)) ||
              gap <= kApartGap * static_cast<double>(std::max(lineHeight, height)))
            continue;
          beside = &line;
          besideParagraph = &paragraph;
          besideBlock = &blocks[o];
          taken[o] = true;
          break;
        }
        if (beside != nullptr) break;
      }
    }
    if (beside == nullptr) continue;
    beside->words.insert(beside->words.end(), set.words.begin(), set.words.end());
    const auto extend = [&](CRect& box) {
      box.top = std::min(box.top, set.box.top);
      box.right = std::max(box.right, set.box.right);
      box.bottom = std::max(box.bottom, set.box.bottom);
    };
    extend(beside->box);
    extend(besideParagraph->box);
    extend(besideBlock->box);
    joined[d] = true;
  }
  size_t kept = 0;
  for (size_t n = 0; n < blocks.size(); ++n)
    if (!joined[n]) {
      if (kept != n) blocks[kept] = std::move(blocks[n]);
      ++kept;
    }
  blocks.resize(kept);
}

void MendMiddleDots(CPageLayout& page) {
  for (CBlock& block : page.blocks)
    for (CParagraph& paragraph : block.paragraphs)
      for (CTextLine& line : paragraph.lines)
        for (CWord& word : line.words) {
          const bool dash = word.text == "-" || word.text == "\u2010" || word.text == "\u2013" ||
                            word.text == "\u2014";
          const Distance width = Width(word.box);
          const Distance high = Height(word.box);
          // A hyphen is twice as wide as thick at least; a dot is round.
          if (dash && width > 0 && high > 0 && 2 * width < 3 * high) word.text = "\u00B7";
        }
}

} // namespace KOVA
