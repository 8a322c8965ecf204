#include "ocr/writers/FlowingText.h"

#include <algorithm>
#include <cmath>
#include <map>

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

} // namespace

std::vector<FlowParagraph> FlowingParagraphs(const CPageLayout& page) {
  std::vector<FlowParagraph> paragraphs;
  std::vector<float> sizes;
  std::vector<size_t> weights;
  for (const CBlock& block : page.blocks) {
    for (const CParagraph& paragraph : TextParagraphs(block)) {
      FlowParagraph flow;
      flow.rightToLeft = !paragraph.leftToRight;
      for (const CTextLine& line : paragraph.lines) AppendParagraphLine(flow.text, LineText(line));
      if (flow.text.empty()) continue;
      paragraphs.push_back(std::move(flow));
      sizes.push_back(ParagraphSize(paragraph));
      weights.push_back(paragraph.lines.size());
    }
  }
  SnapSizes(sizes, weights);
  for (size_t n = 0; n < paragraphs.size(); ++n) paragraphs[n].halfPoints = HalfPoints(sizes[n]);
  return paragraphs;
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
