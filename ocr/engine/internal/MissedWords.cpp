// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/internal/MissedWords.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace KOVA::internal {
namespace {

// Sizes in parts of the page's text height (the median height of its words).
// The lines found are cleared with this margin, so that the edges of their letters stay behind
// neither as leftovers nor in a region's picture.
constexpr double kLineMargin = 0.2;
// A piece of ink is text-sized between these heights, and no wider than the last: letters
// touching each other make wider pieces, a rule or a frame a far wider one.
constexpr double kMinPieceHeight = 0.4;
constexpr double kMaxPieceHeight = 1.8;
constexpr double kMaxPieceWidth = 5.0;
// Pieces on one row at most this far apart are one region (a word space is a third of it, the
// gap between a table's columns far more).
constexpr double kRegionGap = 1.0;
// Two pieces, or a row and a line, are on one row when they share this part of the lower one's
// height.
constexpr double kSameRow = 0.5;
// Margin around a region in the picture recognised again: the recogniser reads a word touching
// its picture's edge poorly.
constexpr double kRegionMargin = 0.5;
// A line lies beside a row of words when the gap between them is at most this many times the
// row's height; further off the words begin a block of their own.
constexpr double kBeside = 12.0;
// Words of the second look are kept from this confidence (0 to 100) on. Cells of a clean table
// read at 95 and more; a blot of ink taken for an "i" or an "l" at 60 to 70.
constexpr float kMinConfidence = 75.0F;

using Distance = std::int64_t;

Distance Overlap(int top1, int bottom1, int top2, int bottom2) {
  return static_cast<Distance>(std::min(bottom1, bottom2)) - std::max(top1, top2);
}

bool SameRow(const CRect& a, const CRect& b) {
  const Distance shared = Overlap(a.top, a.bottom, b.top, b.bottom);
  const Distance lower = std::min(a.Height(), b.Height());
  return lower > 0 && static_cast<double>(shared) >= kSameRow * static_cast<double>(lower);
}

// How far apart two boxes lie side by side; 0 when they overlap across.
Distance HorizontalGap(const CRect& a, const CRect& b) {
  return std::max<Distance>(
      {0, static_cast<Distance>(b.left) - a.right, static_cast<Distance>(a.left) - b.right});
}

void Grow(CRect& box, const CRect& by) {
  box.left = std::min(box.left, by.left);
  box.top = std::min(box.top, by.top);
  box.right = std::max(box.right, by.right);
  box.bottom = std::max(box.bottom, by.bottom);
}

bool HasBox(const CRect& box) {
  return box.Width() > 0 && box.Height() > 0;
}

bool HoldsText(const CBlock& block) {
  return block.kind == CBlock::Kind::Text || block.kind == CBlock::Kind::Table;
}

int TextHeight(const std::vector<CBlock>& blocks) {
  std::vector<int> heights;
  for (const CBlock& block : blocks)
    for (const CParagraph& paragraph : block.paragraphs)
      for (const CTextLine& line : paragraph.lines)
        for (const CWord& word : line.words)
          if (HasBox(word.box)) heights.push_back(word.box.Height());
  if (heights.empty()) return 0;
  const auto middle = heights.begin() + static_cast<std::ptrdiff_t>(heights.size() / 2);
  std::nth_element(heights.begin(), middle, heights.end());
  return *middle;
}

// Clears `box` grown by `margin` on every side, as far as it lies on the picture.
void Clear(Pix* pix, const CRect& box, int margin) {
  const int width = static_cast<int>(pixGetWidth(pix));
  const int height = static_cast<int>(pixGetHeight(pix));
  const int left = std::max(0, box.left - margin);
  const int top = std::max(0, box.top - margin);
  const int right = std::min(width, box.right + margin);
  const int bottom = std::min(height, box.bottom + margin);
  if (right <= left || bottom <= top) return;
  Box* clear = boxCreate(left, top, right - left, bottom - top);
  pixClearInRect(pix, clear);
  boxDestroy(&clear);
}

// The code points of UTF-8 text that are letters or digits, roughly: ASCII ones, and any
// character beyond Latin-1's signs that is not general punctuation or a symbol.
bool HasLetterOrDigit(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
      if ((lead >= '0' && lead <= '9') || (lead >= 'a' && lead <= 'z') ||
          (lead >= 'A' && lead <= 'Z'))
        return true;
      ++at;
      continue;
    }
    const size_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    char32_t c = lead & (length == 2 ? 0x1FU : length == 3 ? 0x0FU : 0x07U);
    for (size_t n = 1; n < length && at + n < text.size(); ++n)
      c = (c << 6) | (static_cast<unsigned char>(text[at + n]) & 0x3FU);
    const bool sign = c < 0xC0 || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x2BFF) ||
                      (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF00 && c <= 0xFF0F);
    if (!sign) return true;
    at += length;
  }
  return false;
}

float MedianPointSize(const CTextLine& line) {
  std::vector<float> sizes;
  for (const CWord& word : line.words)
    if (word.pointSize > 0) sizes.push_back(word.pointSize);
  if (sizes.empty()) return 0;
  const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
  std::nth_element(sizes.begin(), middle, sizes.end());
  return *middle;
}

} // namespace

Leftovers FindLeftovers(const PixHandle& binary, const std::vector<CBlock>& blocks) {
  Leftovers leftovers;
  if (!binary || pixGetDepth(binary.get()) != 1) return leftovers;
  const int textHeight = TextHeight(blocks);
  if (textHeight <= 0) return leftovers;
  const auto part = [textHeight](double parts) {
    return static_cast<int>(parts * static_cast<double>(textHeight) + 0.5);
  };

  leftovers.ink = AdoptPix(pixCopy(nullptr, binary.get()));
  if (!leftovers.ink) return leftovers;
  Pix* ink = leftovers.ink.get();
  for (const CBlock& block : blocks) {
    if (!HoldsText(block)) {
      Clear(ink, block.box, 0);
      continue;
    }
    // Whole lines: what lies between the words of a line is part of them (the recogniser's
    // boxes of Chinese characters often leave out a radical, say), not a word it missed.
    for (const CParagraph& paragraph : block.paragraphs)
      for (const CTextLine& line : paragraph.lines) Clear(ink, line.box, part(kLineMargin));
  }

  // Text-sized pieces, left to right.
  Boxa* pieces = pixConnCompBB(ink, 8);
  if (pieces == nullptr) return leftovers;
  std::vector<CRect> text;
  const int count = boxaGetCount(pieces);
  for (int n = 0; n < count; ++n) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    if (boxaGetBoxGeometry(pieces, n, &x, &y, &w, &h) != 0) continue;
    if (h < part(kMinPieceHeight) || h > part(kMaxPieceHeight) || w > part(kMaxPieceWidth))
      continue;
    text.push_back({x, y, x + w, y + h});
  }
  boxaDestroy(&pieces);
  std::sort(text.begin(), text.end(),
            [](const CRect& a, const CRect& b) { return a.left < b.left; });

  // Pieces close together on one row make a region.
  std::vector<CRect> rows;
  for (const CRect& piece : text) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const CRect& candidate) {
      return SameRow(candidate, piece) &&
             static_cast<double>(HorizontalGap(candidate, piece)) <= kRegionGap * textHeight;
    });
    if (row == rows.end())
      rows.push_back(piece);
    else
      Grow(*row, piece);
  }
  std::sort(rows.begin(), rows.end(), [](const CRect& a, const CRect& b) {
    return a.top != b.top ? a.top < b.top : a.left < b.left;
  });
  const int width = static_cast<int>(pixGetWidth(ink));
  const int height = static_cast<int>(pixGetHeight(ink));
  const int margin = part(kRegionMargin);
  for (const CRect& row : rows)
    leftovers.regions.push_back({std::max(0, row.left - margin), std::max(0, row.top - margin),
                                 std::min(width, row.right + margin),
                                 std::min(height, row.bottom + margin)});
  return leftovers;
}

bool WorthAdding(const CWord& word) {
  return word.confidence >= kMinConfidence && HasBox(word.box) && HasLetterOrDigit(word.text);
}

size_t MergeWords(std::vector<CBlock>& blocks, std::vector<CWord> words) {
  std::erase_if(words, [](const CWord& word) { return word.text.empty() || !HasBox(word.box); });
  if (words.empty()) return 0;
  std::sort(words.begin(), words.end(),
            [](const CWord& a, const CWord& b) { return a.box.left < b.box.left; });
  CRect row = words.front().box;
  for (const CWord& word : words) Grow(row, word.box);

  // The line beside the row that shares its height: the nearest one, the one sharing more
  // when two are as near.
  struct Place {
    CBlock* block = nullptr;
    CParagraph* paragraph = nullptr;
    CTextLine* line = nullptr;
    Distance gap = 0;
    Distance shared = 0;
  } best;
  for (CBlock& block : blocks) {
    if (!HoldsText(block)) continue;
    for (CParagraph& paragraph : block.paragraphs) {
      for (CTextLine& line : paragraph.lines) {
        if (!SameRow(line.box, row)) continue;
        const Distance gap = HorizontalGap(line.box, row);
        if (static_cast<double>(gap) > kBeside * row.Height()) continue;
        // A row reaching into a line's words does not belong beside them.
        const bool crossesWord =
            std::any_of(line.words.begin(), line.words.end(), [&](const CWord& word) {
              return HorizontalGap(word.box, row) == 0 && SameRow(word.box, row);
            });
        if (crossesWord) continue;
        const Distance shared = Overlap(line.box.top, line.box.bottom, row.top, row.bottom);
        if (best.line == nullptr || gap < best.gap || (gap == best.gap && shared > best.shared))
          best = {&block, &paragraph, &line, gap, shared};
      }
    }
  }

  const size_t added = words.size();
  if (best.line != nullptr) {
    const float pointSize = MedianPointSize(*best.line);
    for (CWord& word : words) {
      if (pointSize > 0) word.pointSize = pointSize;
      const auto at =
          std::find_if(best.line->words.begin(), best.line->words.end(),
                       [&](const CWord& found) { return found.box.left > word.box.left; });
      best.line->words.insert(at, std::move(word));
    }
    Grow(best.line->box, row);
    Grow(best.paragraph->box, best.line->box);
    Grow(best.block->box, best.paragraph->box);
    return added;
  }

  CBlock block{
      CBlock::Kind::Text, row, {CParagraph{row, true, {CTextLine{row, std::move(words)}}}}};
  const auto below = std::find_if(blocks.begin(), blocks.end(),
                                  [&](const CBlock& other) { return other.box.top > row.top; });
  blocks.insert(below, std::move(block));
  return added;
}

} // namespace KOVA::internal
