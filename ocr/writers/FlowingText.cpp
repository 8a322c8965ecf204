#include "ocr/writers/FlowingText.h"

#include "ocr/writers/Utf8.h"

#include <algorithm>
#include <cmath>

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

bool IsLetter(char32_t c) {
  // Good enough to tell "exam-" from "1990-" or "-": any letter of any script counts.
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c >= 0xC0;
}

// True when `text` ends in a hyphen that follows a letter, so the next line continues the word.
bool EndsInWordBreak(const std::string& text) {
  const std::u32string chars = DecodeUtf8(text);
  if (chars.size() < 2) return false;
  const char32_t last = chars.back();
  const bool hyphen = last == U'-' || last == 0x00AD || last == 0x2010;
  return hyphen && IsLetter(chars[chars.size() - 2]);
}

// True when `text` begins like an item of a list: a bullet, a number with a full stop or bracket
// ("1.", "12)") or a small letter with a bracket ("b)"), and then a space. (A capital with a full
// stop is more often an initial.) The recogniser often reads a list as one paragraph; each item
// is a paragraph of its own.
bool StartsListItem(const std::string& text) {
  const std::u32string chars = DecodeUtf8(text);
  if (chars.size() < 3) return false;
  static constexpr std::u32string_view kBullets = U"\u2022\u00B7\u25AA\u25CF\u2013-*";
  if (kBullets.find(chars[0]) != std::u32string_view::npos) return chars[1] == U' ';
  size_t digits = 0;
  while (digits < chars.size() && chars[digits] >= U'0' && chars[digits] <= U'9') ++digits;
  if (digits == 0)
    return chars[0] >= U'a' && chars[0] <= U'z' && chars[1] == U')' && chars[2] == U' ';
  if (digits > 3 || digits + 1 >= chars.size()) return false;
  return (chars[digits] == U'.' || chars[digits] == U')') && chars[digits + 1] == U' ';
}

int MedianHalfPoints(const CParagraph& paragraph) {
  std::vector<float> sizes;
  for (const CTextLine& line : paragraph.lines)
    for (const CWord& word : line.words)
      if (word.pointSize > 0) sizes.push_back(word.pointSize);
  if (sizes.empty()) return kDefaultHalfPoints;
  const auto middle = sizes.begin() + static_cast<std::ptrdiff_t>(sizes.size() / 2);
  std::nth_element(sizes.begin(), middle, sizes.end());
  // Clamped before rounding: a size beyond what a long holds has no rounded value.
  const float halfPoints = std::clamp(*middle * 2.0F, static_cast<float>(kMinHalfPoints),
                                      static_cast<float>(kMaxHalfPoints));
  return static_cast<int>(std::lround(halfPoints));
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
  for (const CBlock& block : page.blocks) {
    for (const CParagraph& paragraph : block.paragraphs) {
      FlowParagraph flow;
      flow.halfPoints = MedianHalfPoints(paragraph);
      flow.rightToLeft = !paragraph.leftToRight;
      for (const CTextLine& line : paragraph.lines) {
        const std::string text = LineText(line);
        if (text.empty()) continue;
        if (!flow.text.empty() && StartsListItem(text)) {
          paragraphs.push_back(flow);
          flow.text.clear();
        }
        if (!flow.text.empty() && !EndsInWordBreak(flow.text)) flow.text += ' ';
        flow.text += text;
      }
      if (!flow.text.empty()) paragraphs.push_back(std::move(flow));
    }
  }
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
