// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/MixedRaster.h"

#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/internal/Pix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace KOVA::writers {
namespace {

using internal::AdoptPix;
using internal::PixHandle;

// The ground keeps about this many dots per inch: enough for a photo's detail at reading
// distance, a quarter of the pixels of a 300 dpi scan.
constexpr int kGroundResolution = 150;
// The ink's colours change from word to word, not within a letter: a few dots per inch do.
constexpr int kInkResolution = 38;
// A word's box grows by this part of an inch on each side: the recogniser's boxes may cut a
// letter's tail or a diacritic.
constexpr int kPadPerInch = 50;
// Below this difference between a word's ink and its ground, in grey levels, the word is left in
// the ground: a one-bit mask of it would draw shadows as letters.
constexpr int kMinContrast = 48;
// Ink colours that differ from their mean by no more than this on every channel are one colour.
constexpr int kOneInkTolerance = 48;

PixHandle Check(Pix* pix, const char* what) {
  if (pix == nullptr)
    throw CKOVAError(CKOVAError::Kind::EngineFailure, std::string("the page could not be ") + what);
  return AdoptPix(pix);
}

// The ground is smoothed over this many of its pixels either side, among those within this many
// levels of each on every channel.
constexpr int kSmoothRadius = 2;
constexpr int kSmoothLevels = 24;

// The ground's pixels are cells of this many pixels a side of the page's.
int GroundCell(int resolution) {
  return std::max(1, static_cast<int>(std::lround(static_cast<double>(std::max(resolution, 72)) /
                                                  kGroundResolution)));
}

// Otsu's threshold of a histogram: the level that best splits it in two.
int OtsuLevel(const std::array<long, 256>& histogram) {
  double total = 0, sum = 0;
  for (int level = 0; level < 256; ++level) {
    total += static_cast<double>(histogram[static_cast<size_t>(level)]);
    sum += level * static_cast<double>(histogram[static_cast<size_t>(level)]);
  }
  double below = 0, belowSum = 0, best = -1;
  int threshold = 128;
  for (int level = 0; level < 255; ++level) {
    below += static_cast<double>(histogram[static_cast<size_t>(level)]);
    belowSum += level * static_cast<double>(histogram[static_cast<size_t>(level)]);
    const double above = total - below;
    if (below == 0 || above == 0) continue;
    const double between = below * above * std::pow(belowSum / below - (sum - belowSum) / above, 2);
    if (between > best) {
      best = between;
      threshold = level + 1; // ink is below the threshold, ground at or above it
    }
  }
  return threshold;
}

// A picture of cells over the page, each the mean of the pixels it took, made a band of cells
// at a time so that only one band's sums are held: a page's ground is a quarter of its pixels.
class CellPicture {
public:
  CellPicture(int width, int height, int cell, bool colour)
      : cell_(cell), across_((width + cell - 1) / cell), down_((height + cell - 1) / cell),
        colour_(colour), pix_(Check(pixCreate(across_, down_, colour ? 32 : 8), "layered")),
        sums_(static_cast<size_t>(across_)), counts_(static_cast<size_t>(across_)),
        known_(static_cast<size_t>(across_) * static_cast<size_t>(down_)) {}

  int Cell() const { return cell_; }

  void Add(int x, const std::array<l_uint32, 3>& value) {
    const auto n = static_cast<size_t>(x / cell_);
    for (size_t c = 0; c < 3; ++c) sums_[n][c] += value[c];
    ++counts_[n];
  }

  // After page row `y`: a band that ends there becomes its row of cells.
  void EndRow(int y, int height) {
    if ((y + 1) % cell_ != 0 && y + 1 != height) return;
    const int row = y / cell_;
    for (int x = 0; x < across_; ++x) {
      const auto n = static_cast<size_t>(x);
      if (counts_[n] == 0) continue;
      std::array<l_uint32, 3> mean{};
      for (size_t c = 0; c < 3; ++c) mean[c] = (sums_[n][c] + counts_[n] / 2) / counts_[n];
      Set(x, row, mean);
      known_[At(x, row)] = 1;
    }
    std::fill(sums_.begin(), sums_.end(), std::array<l_uint32, 3>{});
    std::fill(counts_.begin(), counts_.end(), 0U);
  }

  bool Known(int x, int y) const { return known_[At(x, y)] != 0; }
  std::array<l_uint32, 3> Get(int x, int y) const {
    const l_uint32* line =
        pixGetData(pix_.get()) + static_cast<ptrdiff_t>(y) * pixGetWpl(pix_.get());
    if (!colour_) {
      const l_uint32 level = GET_DATA_BYTE(line, x);
      return {level, level, level};
    }
    return {(line[x] >> L_RED_SHIFT) & 0xffU, (line[x] >> L_GREEN_SHIFT) & 0xffU,
            (line[x] >> L_BLUE_SHIFT) & 0xffU};
  }
  int Across() const { return across_; }
  int Down() const { return down_; }

  // Cells that took no pixel take their neighbours' colours, spread outwards, so that a JPEG of
  // the cells shows no edge where the pixels were left out. False when no cell took a pixel.
  bool Fill() {
    std::vector<size_t> unknown;
    for (size_t n = 0; n < known_.size(); ++n)
      if (!known_[n]) unknown.push_back(n);
    if (unknown.size() == known_.size()) return false;
    while (!unknown.empty()) {
      std::vector<std::pair<size_t, std::array<l_uint32, 3>>> found;
      std::vector<size_t> still;
      for (const size_t n : unknown) {
        const int x = static_cast<int>(n % static_cast<size_t>(across_));
        const int y = static_cast<int>(n / static_cast<size_t>(across_));
        std::array<l_uint32, 3> sum{};
        l_uint32 neighbours = 0;
        for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= across_ || ny >= down_ || !Known(nx, ny)) continue;
          const std::array<l_uint32, 3> value = Get(nx, ny);
          for (size_t c = 0; c < 3; ++c) sum[c] += value[c];
          ++neighbours;
        }
        if (neighbours == 0) {
          still.push_back(n);
          continue;
        }
        for (l_uint32& value : sum) value = (value + neighbours / 2) / neighbours;
        found.emplace_back(n, sum);
      }
      for (const auto& [n, value] : found) {
        Set(static_cast<int>(n % static_cast<size_t>(across_)),
            static_cast<int>(n / static_cast<size_t>(across_)), value);
        known_[n] = 1;
      }
      unknown = std::move(still);
    }
    return true;
  }

  // Every cell `value`.
  void Paint(const std::array<l_uint32, 3>& value) {
    for (int y = 0; y < down_; ++y)
      for (int x = 0; x < across_; ++x) Set(x, y, value);
    std::fill(known_.begin(), known_.end(), static_cast<unsigned char>(1));
  }

  PixHandle Picture() const { return pix_; }

private:
  size_t At(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(across_) + static_cast<size_t>(x);
  }
  void Set(int x, int y, const std::array<l_uint32, 3>& value) {
    l_uint32* line = pixGetData(pix_.get()) + static_cast<ptrdiff_t>(y) * pixGetWpl(pix_.get());
    if (colour_)
      composeRGBPixel(static_cast<l_int32>(value[0]), static_cast<l_int32>(value[1]),
                      static_cast<l_int32>(value[2]), line + x);
    else
      SET_DATA_BYTE(line, x, static_cast<l_uint8>(value[0]));
  }

  int cell_;
  int across_;
  int down_;
  bool colour_;
  PixHandle pix_;
  std::vector<std::array<l_uint32, 3>> sums_; // of the band in work, a cell a column
  std::vector<l_uint32> counts_;
  std::vector<unsigned char> known_;
};

EncodedImage Encode(Pix* pix, l_int32 type, int quality) {
  L_COMP_DATA* cid = nullptr;
  if (pixGenerateCIData(pix, type, quality, 0, &cid) != 0 || cid == nullptr)
    throw CKOVAError(CKOVAError::Kind::EngineFailure, "a layer of the page could not be encoded");
  EncodedImage image;
  image.data.assign(reinterpret_cast<const char*>(cid->datacomp), cid->nbytescomp);
  const int width = cid->w, height = cid->h;
  l_CIDataDestroy(&cid);
  char dictionary[256];
  if (type == L_G4_ENCODE)
    std::snprintf(dictionary, sizeof dictionary,
                  "/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true "
                  "/BitsPerComponent 1 /Filter /CCITTFaxDecode "
                  "/DecodeParms << /K -1 /Columns %d /Rows %d >>",
                  width, height, width, height);
  else
    std::snprintf(dictionary, sizeof dictionary,
                  "/Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace %s "
                  "/BitsPerComponent 8 /Filter /DCTDecode",
                  width, height, pixGetDepth(pix) == 32 ? "/DeviceRGB" : "/DeviceGray");
  image.dictionary = dictionary;
  return image;
}

std::string Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  return buffer;
}

// The ground with the grain of the paper and the scanner's noise smoothed away: each pixel the
// mean of those around it of nearly its colour, so that the edges of a coloured box or of a
// photo's shapes stay sharp. Noise is the dearest thing a JPEG stores: a colour scan's ground
// takes a third of its size once smoothed, and looks as it did.
PixHandle SmoothedGround(Pix* pix) {
  constexpr int radius = kSmoothRadius;
  constexpr int limit = kSmoothLevels;
  const auto w = static_cast<int>(pixGetWidth(pix));
  const auto h = static_cast<int>(pixGetHeight(pix));
  const bool rgb = pixGetDepth(pix) == 32;
  struct Cell {
    std::int16_t value[3];
  };
  // A frame of `radius` around the picture, of a colour beyond every pixel's, so the inner loop
  // checks no bounds.
  const int stride = w + 2 * radius;
  std::vector<Cell> cells(static_cast<size_t>(stride) * static_cast<size_t>(h + 2 * radius),
                          Cell{{10000, 10000, 10000}});
  const l_uint32* src = pixGetData(pix);
  const int wpl = pixGetWpl(pix);
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = src + static_cast<ptrdiff_t>(y) * wpl;
    Cell* row = &cells[static_cast<size_t>(y + radius) * static_cast<size_t>(stride) +
                       static_cast<size_t>(radius)];
    for (int x = 0; x < w; ++x) {
      Cell& cell = row[x];
      if (rgb) {
        const auto r = static_cast<std::int16_t>((line[x] >> L_RED_SHIFT) & 0xffU);
        const auto g = static_cast<std::int16_t>((line[x] >> L_GREEN_SHIFT) & 0xffU);
        const auto b = static_cast<std::int16_t>((line[x] >> L_BLUE_SHIFT) & 0xffU);
        cell = {{r, g, b}};
      } else {
        const auto v = static_cast<std::int16_t>(GET_DATA_BYTE(line, x));
        cell = {{v, v, v}};
      }
    }
  }
  PixHandle out = Check(pixCopy(nullptr, pix), "smoothed");
  l_uint32* dst = pixGetData(out.get());
  for (int y = 0; y < h; ++y) {
    l_uint32* outLine = dst + static_cast<ptrdiff_t>(y) * wpl;
    const Cell* row = &cells[static_cast<size_t>(y + radius) * static_cast<size_t>(stride) +
                             static_cast<size_t>(radius)];
    for (int x = 0; x < w; ++x) {
      const Cell& centre = row[x];
      int r = 0, g = 0, b = 0, n = 0;
      for (int dy = -radius; dy <= radius; ++dy) {
        const Cell* near = row + x + static_cast<std::ptrdiff_t>(dy) * stride;
        for (int dx = -radius; dx <= radius; ++dx) {
          const Cell& cell = near[dx];
          // Near in every channel: a grey rule on navy is as dark as the navy.
          if (std::abs(cell.value[0] - centre.value[0]) > limit ||
              std::abs(cell.value[1] - centre.value[1]) > limit ||
              std::abs(cell.value[2] - centre.value[2]) > limit)
            continue;
          r += cell.value[0];
          g += cell.value[1];
          b += cell.value[2];
          ++n;
        }
      }
      if (rgb)
        composeRGBPixel((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n, &outLine[x]);
      else
        SET_DATA_BYTE(outLine, x, static_cast<l_uint8>((r + n / 2) / n));
    }
  }
  return out;
}

} // namespace

std::optional<RasterLayers> SplitIntoLayers(Pix* picture, int resolution,
                                            std::span<const CRect> words) {
  const int depth = pixGetDepth(picture);
  if (depth != 8 && depth != 32)
    throw CKOVAError(CKOVAError::Kind::EngineFailure, "the page is neither grey nor colour");
  const bool colour = depth == 32;
  const int width = pixGetWidth(picture);
  const int height = pixGetHeight(picture);
  const int dpi = std::max(resolution, 72);
  const PixHandle grey = colour ? Check(pixConvertRGBToLuminance(picture), "turned grey")
                                : Check(pixClone(picture), "read");
  const l_uint32* greyData = pixGetData(grey.get());
  const int greyWpl = pixGetWpl(grey.get());

  // The mask: in each word's box, the pixels on the minority side of the box's Otsu threshold
  // (strokes cover less of a box than the ground between them, whether dark on light or light
  // on dark). `core` keeps those at least as far from the threshold as the ink's mean, whose
  // colour is the ink's without the blend of the letters' edges with the ground.
  PixHandle mask = Check(pixCreate(width, height, 1), "layered");
  PixHandle core = Check(pixCreate(width, height, 1), "layered");
  l_uint32* maskData = pixGetData(mask.get());
  l_uint32* coreData = pixGetData(core.get());
  const int maskWpl = pixGetWpl(mask.get());
  const int pad = std::max(1, dpi / kPadPerInch);
  bool anyInk = false;
  for (const CRect& word : words) {
    const int left = std::max(word.left - pad, 0), right = std::min(word.right + pad, width);
    const int top = std::max(word.top - pad, 0), bottom = std::min(word.bottom + pad, height);
    if (right - left < 2 || bottom - top < 2) continue;
    std::array<long, 256> histogram{};
    for (int y = top; y < bottom; ++y) {
      const l_uint32* line = greyData + static_cast<ptrdiff_t>(y) * greyWpl;
      for (int x = left; x < right; ++x) ++histogram[GET_DATA_BYTE(line, x)];
    }
    const int threshold = OtsuLevel(histogram);
    double dark = 0, darkSum = 0, light = 0, lightSum = 0;
    for (int level = 0; level < 256; ++level) {
      const double count = static_cast<double>(histogram[static_cast<size_t>(level)]);
      (level < threshold ? dark : light) += count;
      (level < threshold ? darkSum : lightSum) += count * level;
    }
    if (dark == 0 || light == 0) continue;
    const double darkMean = darkSum / dark, lightMean = lightSum / light;
    if (lightMean - darkMean < kMinContrast) continue;
    const bool darkInk = dark <= light;
    for (int y = top; y < bottom; ++y) {
      const l_uint32* line = greyData + static_cast<ptrdiff_t>(y) * greyWpl;
      l_uint32* maskLine = maskData + static_cast<ptrdiff_t>(y) * maskWpl;
      l_uint32* coreLine = coreData + static_cast<ptrdiff_t>(y) * maskWpl;
      for (int x = left; x < right; ++x) {
        const int level = static_cast<int>(GET_DATA_BYTE(line, x));
        if (darkInk ? level >= threshold : level < threshold) continue;
        SET_DATA_BIT(maskLine, x);
        anyInk = true;
        if (darkInk ? level <= darkMean : level >= lightMean) SET_DATA_BIT(coreLine, x);
      }
    }
  }
  if (!anyInk) return std::nullopt;

  // The ground: the page without the ink and the blend around it, averaged over cells of the
  // ground's resolution; the cells that were all ink take the ground around them.
  const int groundCell = GroundCell(dpi);
  const int inkCell = std::max(1, dpi / kInkResolution);
  const PixHandle covered = Check(pixDilateBrick(nullptr, mask.get(), 3, 3), "layered");
  const l_uint32* coveredData = pixGetData(covered.get());
  const l_uint32* pixels = pixGetData(picture);
  const int wpl = pixGetWpl(picture);
  CellPicture ground(width, height, groundCell, colour);
  CellPicture ink(width, height, inkCell, colour);
  std::array<double, 3> inkSum{};
  double inkCount = 0;
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = pixels + static_cast<ptrdiff_t>(y) * wpl;
    const l_uint32* coveredLine = coveredData + static_cast<ptrdiff_t>(y) * maskWpl;
    const l_uint32* coreLine = coreData + static_cast<ptrdiff_t>(y) * maskWpl;
    for (int x = 0; x < width; ++x) {
      std::array<l_uint32, 3> value{};
      if (colour) {
        value = {(line[x] >> L_RED_SHIFT) & 0xffU, (line[x] >> L_GREEN_SHIFT) & 0xffU,
                 (line[x] >> L_BLUE_SHIFT) & 0xffU};
      } else {
        value[0] = value[1] = value[2] = GET_DATA_BYTE(line, x);
      }
      if (GET_DATA_BIT(coreLine, x)) {
        ink.Add(x, value);
        for (size_t c = 0; c < 3; ++c) inkSum[c] += value[c];
        ++inkCount;
      }
      if (!GET_DATA_BIT(coveredLine, x)) ground.Add(x, value);
    }
    ground.EndRow(y, height);
    ink.EndRow(y, height);
  }

  RasterLayers layers;
  layers.colour = colour;
  // Ink from edge to edge: the ground is the paper around it, which is nowhere; white does.
  if (!ground.Fill()) ground.Paint({255, 255, 255});
  layers.ground = SmoothedGround(ground.Picture().get());
  layers.mask = mask;

  // One colour for all ink when every cell's ink is near the mean; else the ink's colours as a
  // coarse picture drawn through the mask.
  std::array<double, 3> mean{};
  if (inkCount > 0)
    for (size_t c = 0; c < 3; ++c) mean[c] = inkSum[c] / inkCount;
  bool oneInk = true;
  for (int y = 0; y < ink.Down() && oneInk; ++y)
    for (int x = 0; x < ink.Across() && oneInk; ++x) {
      if (!ink.Known(x, y)) continue;
      const std::array<l_uint32, 3> value = ink.Get(x, y);
      for (size_t c = 0; c < 3; ++c)
        if (std::abs(static_cast<double>(value[c]) - mean[c]) > kOneInkTolerance) oneInk = false;
    }
  for (size_t c = 0; c < 3; ++c)
    layers.ink[c] = static_cast<int>(std::clamp(std::lround(mean[c]), 0L, 255L));
  if (!oneInk && ink.Fill()) layers.inkColours = ink.Picture();
  return layers;
}

std::optional<MixedRaster> MakeMixedRaster(Pix* picture, int resolution,
                                           std::span<const CRect> words, int jpegQuality) {
  const std::optional<RasterLayers> layers = SplitIntoLayers(picture, resolution, words);
  if (!layers) return std::nullopt;
  MixedRaster raster;
  raster.colour = layers->colour;
  raster.jpegQuality = jpegQuality;
  raster.ink = layers->ink;
  raster.background = Encode(layers->ground.get(), L_JPEG_ENCODE, jpegQuality);
  raster.mask = Encode(layers->mask.get(), L_G4_ENCODE, 0);
  if (layers->inkColours)
    raster.foreground = Encode(layers->inkColours.get(), L_JPEG_ENCODE, jpegQuality);
  return raster;
}

MixedRaster ScaledGround(Pix* picture, int resolution, int jpegQuality) {
  const int depth = pixGetDepth(picture);
  if (depth != 8 && depth != 32)
    throw CKOVAError(CKOVAError::Kind::EngineFailure, "the page is neither grey nor colour");
  const float scale = 1.0F / static_cast<float>(GroundCell(resolution));
  const PixHandle ground = scale < 1.0F
                               ? Check(pixScaleAreaMap(picture, scale, scale), "scaled down")
                               : Check(pixClone(picture), "read");
  MixedRaster raster;
  raster.colour = depth == 32;
  raster.jpegQuality = jpegQuality;
  raster.inked = false;
  raster.background = Encode(ground.get(), L_JPEG_ENCODE, jpegQuality);
  return raster;
}

std::string MixedRasterDrawing(const MixedRaster& raster, double width, double height) {
  const std::string place = Number(width) + " 0 0 " + Number(height) + " 0 0 cm ";
  std::string drawing = "q " + place + "/Im1 Do Q\n";
  if (!raster.inked) return drawing;
  if (raster.foreground) return drawing + "q " + place + "/Im3 Do Q\n";
  std::string colour;
  if (raster.colour)
    colour = Number(raster.ink[0] / 255.0) + ' ' + Number(raster.ink[1] / 255.0) + ' ' +
             Number(raster.ink[2] / 255.0) + " rg ";
  else
    colour = Number(raster.ink[0] / 255.0) + " g ";
  return drawing + "q " + colour + place + "/Im2 Do Q\n";
}

} // namespace KOVA::writers
