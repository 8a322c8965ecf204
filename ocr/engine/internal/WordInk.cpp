// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/internal/WordInk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace KOVA::internal {
namespace {

// Stroke runs longer than these parts of the word's height are bars and stems seen lengthwise,
// not a stroke's thickness.
constexpr double kLongestAcross = 0.5;
constexpr double kLongestDown = 0.3;
// Italic type leans some 12 degrees: leaned back by that much, its upright strokes stand in
// fewer columns, and their ink piles up higher than the word's ink does unleaned by this much.
// Upright type, leaned back, spreads its stems: its ink piles up less high (a tenth to a third
// less), but for a word of diagonals (a "7", an "A"), which may come near; such a word piles its
// ink as high leaned forward, where italic type spreads it.
constexpr double kItalicShear = 0.21;
constexpr double kItalicGain = 1.03;
// Ink whose colour channels differ by this much is coloured; ink whose darkest channel is this
// light is grey, not black.
constexpr int kColourfulness = 60;
constexpr int kGreyness = 110;
// Runs of this many pixels and more count as this many.
constexpr size_t kMaxRun = 255;
// Words of less ink than this many pixels tell nothing.
constexpr size_t kLeastInk = 12;

// Ink this much darker than its paper tells how much of each pixel it covers.
constexpr double kLeastInkContrast = 64;

using Histogram = std::array<std::uint32_t, kMaxRun + 1>;

// A run of ink across a row: from the first pixel to the one after the last.
struct Run {
  int y;
  int from;
  int to;
};

double Luminance(int red, int green, int blue) {
  return 0.299 * red + 0.587 * green + 0.114 * blue;
}

double HistogramMedian(const Histogram& histogram) {
  std::uint64_t total = 0;
  for (const std::uint32_t count : histogram) total += count;
  if (total == 0) return 0;
  std::uint64_t seen = 0;
  for (size_t n = 0; n < histogram.size(); ++n) {
    seen += histogram[n];
    if (2 * seen >= total) return static_cast<double>(n);
  }
  return 0;
}

int ChannelMedian(const std::array<std::uint32_t, 256>& histogram, std::uint64_t total) {
  std::uint64_t seen = 0;
  for (size_t n = 0; n < histogram.size(); ++n) {
    seen += histogram[n];
    if (2 * seen >= total) return static_cast<int>(n);
  }
  return 0;
}

// A word's ink, a byte a pixel with a frame of paper around it: every measure below goes over
// the word's pixels several times, and unpacking the bits once costs less than each look at a
// bit with its bounds checked.
class Ink {
public:
  Ink(const Pix& binary, const CRect& box)
      : box_(box), stride_(box.right - box.left + 2),
        cells_(static_cast<size_t>(stride_) * static_cast<size_t>(box.bottom - box.top + 2), 0) {
    const l_uint32* data = pixGetData(const_cast<Pix*>(&binary));
    const int wpl = pixGetWpl(const_cast<Pix*>(&binary));
    for (int y = box.top; y < box.bottom; ++y) {
      const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
      std::uint8_t* cell = &cells_[Index(box.left, y)];
      for (int x = box.left; x < box.right; ++x) *cell++ = GET_DATA_BIT(line, x) != 0 ? 1 : 0;
    }
  }

  // Any pixel within a pixel of the word's box; those outside it are paper.
  bool At(int x, int y) const { return cells_[Index(x, y)] != 0; }

private:
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y - box_.top + 1) * static_cast<size_t>(stride_) +
           static_cast<size_t>(x - box_.left + 1);
  }

  CRect box_;
  int stride_;
  std::vector<std::uint8_t> cells_;
};

void Measure(const Pix& picture, const Pix& binary, CWord& word) {
  const int width = static_cast<int>(pixGetWidth(const_cast<Pix*>(&binary)));
  const int height = static_cast<int>(pixGetHeight(const_cast<Pix*>(&binary)));
  CRect box = word.box;
  box.left = std::max(box.left, 0);
  box.top = std::max(box.top, 0);
  box.right = std::min(box.right, width);
  box.bottom = std::min(box.bottom, height);
  if (box.right - box.left < 2 || box.bottom - box.top < 4) return;
  const Ink ink(binary, box);
  const int boxHeight = box.bottom - box.top;
  const int boxWidth = box.right - box.left;

  Histogram across{};
  Histogram down{};
  const auto longestAcross = static_cast<size_t>(kLongestAcross * boxHeight);
  const auto longestDown = static_cast<size_t>(kLongestDown * boxHeight);
  size_t inked = 0;
  std::vector<Run> strokes; // the runs across counted
  for (int y = box.top; y < box.bottom; ++y) {
    size_t run = 0;
    for (int x = box.left; x <= box.right; ++x) {
      if (ink.At(x, y)) {
        ++run;
        ++inked;
        continue;
      }
      if (run > 0 && run <= longestAcross) {
        ++across[std::min(run, kMaxRun)];
        strokes.push_back({y, x - static_cast<int>(run), x});
      }
      run = 0;
    }
  }
  if (inked < kLeastInk) return;
  for (int x = box.left; x < box.right; ++x) {
    size_t run = 0;
    for (int y = box.top; y <= box.bottom; ++y) {
      if (ink.At(x, y)) {
        ++run;
        continue;
      }
      if (run > 0 && run <= longestDown) ++down[std::min(run, kMaxRun)];
      run = 0;
    }
  }
  word.strokeWidth = static_cast<float>(HistogramMedian(across));
  const double thin = HistogramMedian(down);
  word.contrast = thin > 0 ? static_cast<float>(word.strokeWidth / thin) : 0;

  // Lean: the ink's columns, upright and leaned back, and how high their ink piles.
  const auto pile = [&](double shear) {
    std::vector<std::uint32_t> columns(static_cast<size_t>(boxWidth + 2 * boxHeight + 1), 0);
    for (int y = box.top; y < box.bottom; ++y) {
      const auto shift = static_cast<int>(std::lround(shear * (box.bottom - 1 - y)));
      for (int x = box.left; x < box.right; ++x)
        if (ink.At(x, y)) ++columns[static_cast<size_t>(x - box.left + boxHeight - shift)];
    }
    double sum = 0;
    for (const std::uint32_t count : columns) sum += static_cast<double>(count) * count;
    return sum;
  };
  const double upright = pile(0);
  const double back = pile(kItalicShear);
  word.italic = upright > 0 && back > kItalicGain * upright && back > pile(-kItalicShear);

  // The colour of the ink's inside, away from its edges, where scanning blurs it with the paper.
  const int depth = pixGetDepth(const_cast<Pix*>(&picture));
  if (depth != 32 && depth != 8) return;
  if (pixGetWidth(const_cast<Pix*>(&picture)) != width ||
      pixGetHeight(const_cast<Pix*>(&picture)) != height)
    return;
  std::array<std::array<std::uint32_t, 256>, 3> channels{};
  std::uint64_t samples = 0;
  const l_uint32* pixels = pixGetData(const_cast<Pix*>(&picture));
  const int wpl = pixGetWpl(const_cast<Pix*>(&picture));
  for (const bool insideOnly : {true, false}) {
    for (int y = box.top; y < box.bottom; ++y) {
      const l_uint32* line = pixels + static_cast<std::ptrdiff_t>(y) * wpl;
      for (int x = box.left; x < box.right; ++x) {
        if (!ink.At(x, y)) continue;
        if (insideOnly && !(ink.At(x - 1, y) && ink.At(x + 1, y) && ink.At(x, y - 1) &&
                            ink.At(x, y + 1)))
          continue;
        if (depth == 32) {
          l_int32 r = 0, g = 0, b = 0;
          extractRGBValues(line[x], &r, &g, &b);
          ++channels[0][static_cast<size_t>(r)];
          ++channels[1][static_cast<size_t>(g)];
          ++channels[2][static_cast<size_t>(b)];
        } else {
          const auto grey = static_cast<size_t>(GET_DATA_BYTE(line, x));
          for (auto& channel : channels) ++channel[grey];
        }
        ++samples;
      }
    }
    if (samples >= kLeastInk) break;
    channels = {};
    samples = 0;
  }
  if (samples == 0) return;
  const int r = ChannelMedian(channels[0], samples);
  const int g = ChannelMedian(channels[1], samples);
  const int b = ChannelMedian(channels[2], samples);

  // The strokes' thickness from how much ink each pixel across them holds, the threshold's cut
  // left out: it takes the half-inked edge pixels of light or coloured ink for paper and so
  // makes a red heading's strokes thinner than black ones of the same weight, and it counts
  // whole pixels only.
  const auto level = [&](int x, int y) {
    const l_uint32* line = pixels + static_cast<std::ptrdiff_t>(y) * wpl;
    if (depth == 8) return static_cast<double>(GET_DATA_BYTE(line, x));
    l_int32 red = 0, green = 0, blue = 0;
    extractRGBValues(line[x], &red, &green, &blue);
    return Luminance(red, green, blue);
  };
  std::array<std::uint32_t, 256> paperLevels{};
  std::uint64_t paperSamples = 0;
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy)
        for (int dx = -1; dx <= 1 && !near; ++dx) near = ink.At(x + dx, y + dy);
      if (near) continue;
      ++paperLevels[static_cast<size_t>(std::clamp(std::lround(level(x, y)), 0L, 255L))];
      ++paperSamples;
    }
  const double inkLevel = Luminance(r, g, b);
  const double paperLevel =
      paperSamples >= kLeastInk ? ChannelMedian(paperLevels, paperSamples) : 255.0;
  if (paperLevel - inkLevel >= kLeastInkContrast && !strokes.empty()) {
    std::vector<double> widths;
    widths.reserve(strokes.size());
    for (const Run& stroke : strokes) {
      double held = 0;
      for (int x = std::max(stroke.from - 1, 0); x <= std::min(stroke.to, width - 1); ++x)
        held += std::clamp((paperLevel - level(x, stroke.y)) / (paperLevel - inkLevel), 0.0, 1.0);
      widths.push_back(held);
    }
    const auto middle = widths.begin() + static_cast<std::ptrdiff_t>(widths.size() / 2);
    std::nth_element(widths.begin(), middle, widths.end());
    word.strokeWidth = static_cast<float>(*middle);
  }

  const int darkest = std::min({r, g, b});
  if (std::max({r, g, b}) - darkest >= kColourfulness || darkest >= kGreyness)
    word.colour = (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
                  static_cast<std::uint32_t>(b);
}

} // namespace

void MeasureWordInk(const Pix& picture, const Pix& binary, std::vector<CBlock>& blocks) {
  if (pixGetDepth(const_cast<Pix*>(&binary)) != 1) return;
  for (CBlock& block : blocks)
    for (CParagraph& paragraph : block.paragraphs)
      for (CTextLine& line : paragraph.lines)
        for (CWord& word : line.words) Measure(picture, binary, word);
}

} // namespace KOVA::internal
