// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/PageImage.h"

#include "ocr/engine/CKOVAError.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace KOVA::writers {
namespace {

using internal::AdoptPix;
using internal::PixHandle;

// Colour is judged on averages of 4 x 4 pixels: the colour fringes a scanner leaves along the
// edges of black letters are a pixel or two wide and average away; a stamp or a photo does not.
constexpr float kColourSampleScale = 0.25F;
// A sample is coloured when its channels differ by more than this...
constexpr int kChromaTolerance = 40;
// ... and the page is coloured when more than this share of its samples are (a tenth of a
// percent of an A4 page is a stamp a few millimetres wide).
constexpr double kColourShare = 0.001;

// Paper is the lightest level of the page, leaving out this share of its pixels as noise...
constexpr double kPaperShare = 0.10;
// ... and ink the darkest level of its marks (what is darker than the paper by the least contrast
// below), leaving out this share of them: a share of the marks, not of the page, so that a page
// of a few words has its ink as a full page of text does.
constexpr double kInkShare = 0.06;
// Below this contrast between ink and paper there is no text to keep in one bit.
constexpr int kMinContrast = 64;

// The one-bit picture must show the page as the grey picture does: compared over blocks of this
// many pixels a side, where a block's mean levels differ by more than the tolerance the page has
// shades that one bit loses (a photo, a shaded box, a large dark area).
constexpr int kBlock = 8;
constexpr int kShadeTolerance = 48;
// Pages with more than this share of such blocks keep their shades.
constexpr double kShadeShare = 0.005;

// Halfway between black ink and white paper; and the level below which a pixel is something of
// ink, as dark as the faint strokes that Sauvola's threshold keeps on white paper.
constexpr int kMidLevel = 128;
constexpr int kMarkLevel = 176;

// A mark is at least this many pixels darker than kMarkLevel in a block of kMarkBlock pixels a
// side; the one-bit picture from one threshold may lose at most kLostMarks of them.
constexpr int kMarkBlock = 16;
constexpr int kMarkPixels = 16;
constexpr int kLostMarks = 3;

// Sauvola's binarisation: a window of about a twelfth of an inch either side, and Tesseract's
// own factor, which keeps thin strokes whole.
constexpr int kWindowsPerInch = 12;
constexpr float kSauvolaFactor = 0.34F;

PixHandle Check(Pix* pix, const char* what) {
  if (pix == nullptr)
    throw CKOVAError(CKOVAError::Kind::EngineFailure, std::string("the page could not be ") + what);
  return AdoptPix(pix);
}

int Channel(l_uint32 pixel, l_int32 shift) {
  return static_cast<int>((pixel >> shift) & 0xffU);
}

bool HasColour(Pix* rgb) {
  const bool large = pixGetWidth(rgb) >= 16 && pixGetHeight(rgb) >= 16;
  const PixHandle sample = large
                               ? Check(pixScaleAreaMap(rgb, kColourSampleScale, kColourSampleScale),
                                       "sampled for colour")
                               : Check(pixClone(rgb), "sampled for colour");
  const int width = pixGetWidth(sample.get());
  const int height = pixGetHeight(sample.get());
  const int wpl = pixGetWpl(sample.get());
  const l_uint32* data = pixGetData(sample.get());
  long coloured = 0;
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = data + static_cast<ptrdiff_t>(y) * wpl;
    for (int x = 0; x < width; ++x) {
      const int r = Channel(line[x], L_RED_SHIFT);
      const int g = Channel(line[x], L_GREEN_SHIFT);
      const int b = Channel(line[x], L_BLUE_SHIFT);
      if (std::max({r, g, b}) - std::min({r, g, b}) > kChromaTolerance) ++coloured;
    }
  }
  return static_cast<double>(coloured) >
         kColourShare * static_cast<double>(width) * static_cast<double>(height);
}

// The levels of a page's ink and of its paper; see kInkShare and kPaperShare.
struct Levels {
  int ink = 0;
  int paper = 255;
};

Levels InkAndPaper(Pix* grey) {
  std::array<long, 256> histogram{};
  const int width = pixGetWidth(grey);
  const int height = pixGetHeight(grey);
  const int wpl = pixGetWpl(grey);
  const l_uint32* data = pixGetData(grey);
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = data + static_cast<ptrdiff_t>(y) * wpl;
    for (int x = 0; x < width; ++x) ++histogram[GET_DATA_BYTE(line, x)];
  }
  const double total = static_cast<double>(width) * static_cast<double>(height);
  Levels levels;
  long seen = 0;
  for (int level = 255; level >= 0; --level) {
    seen += histogram[static_cast<size_t>(level)];
    if (static_cast<double>(seen) > kPaperShare * total) {
      levels.paper = level;
      break;
    }
  }
  long marks = 0;
  for (int level = 0; level < levels.paper - kMinContrast; ++level)
    marks += histogram[static_cast<size_t>(level)];
  // A page without marks has no ink apart from its paper.
  levels.ink = levels.paper;
  seen = 0;
  for (int level = 0; level < levels.paper - kMinContrast && marks > 0; ++level) {
    seen += histogram[static_cast<size_t>(level)];
    if (static_cast<double>(seen) > kInkShare * static_cast<double>(marks)) {
      levels.ink = level;
      break;
    }
  }
  return levels;
}

// Whether the one-bit `binary` shows the grey `grey` (both of the same size) without losing
// shades: see kShadeTolerance.
bool KeepsTheShades(Pix* grey, Pix* binary) {
  const int blocksAcross = pixGetWidth(grey) / kBlock;
  const int blocksDown = pixGetHeight(grey) / kBlock;
  if (blocksAcross == 0 || blocksDown == 0) return false;
  const int greyWpl = pixGetWpl(grey);
  const int binaryWpl = pixGetWpl(binary);
  const l_uint32* greyData = pixGetData(grey);
  const l_uint32* binaryData = pixGetData(binary);
  std::vector<int> greySums(static_cast<size_t>(blocksAcross));
  std::vector<int> inkCounts(static_cast<size_t>(blocksAcross));
  long lost = 0;
  for (int by = 0; by < blocksDown; ++by) {
    std::fill(greySums.begin(), greySums.end(), 0);
    std::fill(inkCounts.begin(), inkCounts.end(), 0);
    for (int y = by * kBlock; y < (by + 1) * kBlock; ++y) {
      const l_uint32* greyLine = greyData + static_cast<ptrdiff_t>(y) * greyWpl;
      const l_uint32* binaryLine = binaryData + static_cast<ptrdiff_t>(y) * binaryWpl;
      for (int x = 0; x < blocksAcross * kBlock; ++x) {
        greySums[static_cast<size_t>(x / kBlock)] += static_cast<int>(GET_DATA_BYTE(greyLine, x));
        inkCounts[static_cast<size_t>(x / kBlock)] += static_cast<int>(GET_DATA_BIT(binaryLine, x));
      }
    }
    for (size_t bx = 0; bx < greySums.size(); ++bx) {
      const int greyMean = greySums[bx] / (kBlock * kBlock);
      const int binaryMean = 255 - inkCounts[bx] * 255 / (kBlock * kBlock);
      if (std::abs(greyMean - binaryMean) > kShadeTolerance) ++lost;
    }
  }
  return static_cast<double>(lost) <=
         kShadeShare * static_cast<double>(blocksAcross) * static_cast<double>(blocksDown);
}

// Ink pixels of the one-bit `pix` per block of kMarkBlock pixels a side, row by row.
std::vector<int> InkPerBlock(Pix* pix, int blocksAcross, int blocksDown) {
  std::vector<int> ink(static_cast<size_t>(blocksAcross) * static_cast<size_t>(blocksDown));
  const int wpl = pixGetWpl(pix);
  const l_uint32* data = pixGetData(pix);
  for (int y = 0; y < blocksDown * kMarkBlock; ++y) {
    const l_uint32* line = data + static_cast<ptrdiff_t>(y) * wpl;
    int* row = ink.data() + static_cast<ptrdiff_t>(y / kMarkBlock) * blocksAcross;
    for (int x = 0; x < blocksAcross * kMarkBlock; ++x)
      row[x / kMarkBlock] += static_cast<int>(GET_DATA_BIT(line, x));
  }
  return ink;
}

// Whether `candidate` shows every mark of `reference` (one bit, of the same size): a block of
// kMarkBlock pixels a side with at least kMarkPixels of ink in the reference is a lost mark when
// the candidate has no ink in it nor in the blocks around it (a letter's faint tip that crosses
// into the next block is not a lost mark; a faint word is). A few are allowed: a speck.
bool KeepsTheMarks(Pix* reference, Pix* candidate) {
  const int across = pixGetWidth(reference) / kMarkBlock;
  const int down = pixGetHeight(reference) / kMarkBlock;
  const std::vector<int> marks = InkPerBlock(reference, across, down);
  const std::vector<int> kept = InkPerBlock(candidate, across, down);
  const auto at = [across](int bx, int by) {
    return static_cast<size_t>(by) * static_cast<size_t>(across) + static_cast<size_t>(bx);
  };
  int lost = 0;
  for (int by = 0; by < down; ++by)
    for (int bx = 0; bx < across; ++bx) {
      if (marks[at(bx, by)] < kMarkPixels) continue;
      bool shown = false;
      for (int y = std::max(by - 1, 0); y <= std::min(by + 1, down - 1) && !shown; ++y)
        for (int x = std::max(bx - 1, 0); x <= std::min(bx + 1, across - 1) && !shown; ++x)
          shown = kept[at(x, y)] > 0;
      if (!shown && ++lost > kLostMarks) return false;
    }
  return true;
}

// The one-bit picture of `grey` when it shows the page without loss of shades, else empty.
PixHandle Bilevel(Pix* grey, int resolution) {
  const Levels levels = InkAndPaper(grey);
  if (levels.paper - levels.ink < kMinContrast) return {};
  // Ink black and paper white, whatever the scanner's light made of them.
  const PixHandle stretched =
      Check(pixGammaTRC(nullptr, grey, 1.0F, levels.ink, levels.paper), "stretched");
  // One threshold halfway between ink and paper keeps the letters' edges smooth, which CCITT G4
  // stores in a tenth less than an adaptive threshold's rougher ones. It is taken when it shows
  // the page's shades and every mark on it: no block with something of ink left white, such as
  // a faint pencil note.
  const PixHandle even = Check(pixThresholdToBinary(stretched.get(), kMidLevel), "binarised");
  if (KeepsTheShades(stretched.get(), even.get())) {
    const PixHandle marks = Check(pixThresholdToBinary(stretched.get(), kMarkLevel), "binarised");
    if (KeepsTheMarks(marks.get(), even.get())) return even;
  }
  // Sauvola's threshold follows the page's light and keeps faint marks, at several times the
  // cost.
  const int shortSide = std::min(pixGetWidth(grey), pixGetHeight(grey));
  const int window = std::min(std::max(resolution, 72) / kWindowsPerInch, (shortSide - 3) / 2);
  if (window < 2) return {};
  Pix* binary = nullptr;
  pixSauvolaBinarize(stretched.get(), window, kSauvolaFactor, 1, nullptr, nullptr, nullptr,
                     &binary);
  PixHandle adaptive = Check(binary, "binarised");
  if (!KeepsTheShades(stretched.get(), adaptive.get())) return {};
  return adaptive;
}

} // namespace

PageImage MakePageImage(Pix* picture, int resolution) {
  PixHandle page = pixGetColormap(picture) != nullptr
                       ? Check(pixRemoveColormap(picture, REMOVE_CMAP_BASED_ON_SRC), "read")
                       : Check(pixClone(picture), "read");
  const int depth = pixGetDepth(page.get());
  if (depth == 1) return {PageKind::Bilevel, page};
  if (depth == 32 && HasColour(page.get())) return {PageKind::Colour, page};
  PixHandle grey = depth == 32  ? Check(pixConvertRGBToLuminance(page.get()), "turned grey")
                   : depth == 8 ? page
                                : Check(pixConvertTo8(page.get(), 0), "turned grey");
  if (PixHandle binary = Bilevel(grey.get(), resolution)) return {PageKind::Bilevel, binary};
  return {PageKind::Grey, grey};
}

} // namespace KOVA::writers
