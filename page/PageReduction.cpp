// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/PageReduction.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

// How the preview stays cheap during a scan. Scaling the whole page smoothly into the preview
// reads every pixel of it, some 26 MB at the end of an A4 colour page, for every block. Instead the
// painter keeps the page reduced by whole factors (each cell the rounded average of its pixels),
// which a block only extends by the cells of the rows it added, and resamples that copy by area
// averaging to the fitted size on every draw: a step down over rows of cells, then a step across.
// The factors follow the page's width and the preview, not its growing height, so one scan keeps
// one copy; they leave some 2.5 cells per shown pixel while the page is fitted by its width, more
// as it grows taller. The result differs from one area averaging of the whole page only in that
// the averaging reaches up to a cell further: sharp edges come out slightly softer.
namespace tessavo::page {
namespace {

// Reduced cells per shown pixel (along each axis) that the factors aim at for a page fitted by its
// width. The more, the closer to one smooth scaling, and the more each draw reads.
constexpr double kCellsPerPixel = 2.5;
// The most cells the reduced copy holds: what one draw may read. An A4 or legal page at 300 dpi
// stays within it at factor 2; a longer one moves to a larger factor as it grows past it.
constexpr std::int64_t kMaxCells = 3'000'000;

// The largest factor: a cell of at most 256 x 256 pixels keeps its sums within 24 bits.
constexpr int kMaxFactor = 256;

// Weights are in 256ths: a vertical sum of 8-bit values stays within 16 bits.
constexpr int kWeightOne = 256;

int CeilDiv(int value, int divisor) {
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

// One axis of the resampling: for every output pixel, the cells it reads and their weights.
struct Taps {
  int count = 0;                      // taps per output; weights beyond an output's cells are 0
  std::vector<int> first;             // the first cell of each output
  std::vector<std::uint16_t> weights; // `count` per output, in 256ths, summing to 256
};

// `length` source pixels held in `cells` cells of `cellSize` pixels (the last may be short), onto
// `outputs` pixels. Reducing, each output averages the span of source it covers, every cell
// weighing by how much of that span it holds; enlarging, it interpolates between the two nearest
// cell centres. An output's taps may run past the last cell, with weight 0.
Taps MakeTaps(int length, int cellSize, int cells, int outputs) {
  const auto outputCount = static_cast<std::size_t>(outputs);
  std::vector<int> first(outputCount);
  std::vector<std::size_t> offset(outputCount + 1);
  std::vector<std::uint16_t> weights;
  const double step = static_cast<double>(length) / outputs;
  std::vector<double> shares;
  for (std::size_t i = 0; i < outputCount; ++i) {
    shares.clear();
    if (step >= 1.0) {
      const double from = static_cast<double>(i) * length / outputs;
      const double to = static_cast<double>(i + 1) * length / outputs;
      first[i] = std::min(cells - 1, static_cast<int>(from / cellSize));
      const int last =
          std::clamp(static_cast<int>(std::ceil(to / cellSize)) - 1, first[i], cells - 1);
      for (int cell = first[i]; cell <= last; ++cell) {
        const double cellFrom = static_cast<double>(cell) * cellSize;
        const double cellTo = std::min(cellFrom + cellSize, static_cast<double>(length));
        shares.push_back(std::max(0.0, std::min(to, cellTo) - std::max(from, cellFrom)) / step);
      }
    } else {
      const double position = (static_cast<double>(i) + 0.5) * step / cellSize - 0.5;
      if (position <= 0.0) {
        shares.push_back(1.0);
      } else if (position >= cells - 1) {
        first[i] = cells - 1;
        shares.push_back(1.0);
      } else {
        first[i] = static_cast<int>(position);
        const double towardsNext = position - first[i];
        shares.push_back(1.0 - towardsNext);
        shares.push_back(towardsNext);
      }
    }
    // Rounded as running totals, the weights come to exactly 256 and none is negative.
    offset[i] = weights.size();
    double total = 0;
    int given = 0;
    for (std::size_t tap = 0; tap < shares.size(); ++tap) {
      total += shares[tap];
      const int upTo =
          tap + 1 == shares.size()
              ? kWeightOne
              : std::min(kWeightOne, static_cast<int>(std::lround(total * kWeightOne)));
      weights.push_back(static_cast<std::uint16_t>(std::max(0, upTo - given)));
      given = std::max(given, upTo);
    }
  }
  offset.back() = weights.size();
  // The same number of taps for every output, so that the loops over them have a fixed length.
  Taps taps;
  for (std::size_t i = 0; i < outputCount; ++i)
    taps.count = std::max(taps.count, static_cast<int>(offset[i + 1] - offset[i]));
  const auto count = static_cast<std::size_t>(taps.count);
  taps.first = std::move(first);
  taps.weights.assign(outputCount * count, 0);
  for (std::size_t i = 0; i < outputCount; ++i)
    std::copy(weights.begin() + static_cast<std::ptrdiff_t>(offset[i]),
              weights.begin() + static_cast<std::ptrdiff_t>(offset[i + 1]),
              taps.weights.begin() + static_cast<std::ptrdiff_t>(i * count));
  return taps;
}

// Divides sums of up to 65536 bytes by their count, rounded, by a multiplication: exact, as
// (sum + count / 2) < 2^24 and count <= 2^16 leave the error of the reciprocal below 1 / count.
class Divider {
public:
  explicit Divider(std::uint32_t count)
      : half_(count / 2), reciprocal_((std::uint64_t{1} << 40) / count + 1) {}
  std::uint8_t operator()(std::uint32_t sum) const {
    return static_cast<std::uint8_t>(((sum + half_) * reciprocal_) >> 40);
  }

private:
  std::uint32_t half_;
  std::uint64_t reciprocal_;
};

bool IsReducible(const PixelRows& page) {
  if (page.bits == nullptr || page.width <= 0 || page.height <= 0) return false;
  if (page.bitsPerPixel != 8 && page.bitsPerPixel != 24) return false;
  return static_cast<std::int64_t>(page.pitch) >=
         static_cast<std::int64_t>(page.width) * (page.bitsPerPixel / 8);
}

// The loops over rows of cells do most of a draw's work: where the processor has AVX2 they run
// in a copy built for it, with twice the lanes of the baseline's SSE2.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TESSAVO_PREVIEW_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TESSAVO_PREVIEW_CLONES
#define TESSAVO_PREVIEW_CLONES
#endif

#if defined(__GNUC__)
#define TESSAVO_PREVIEW_INLINE inline __attribute__((always_inline))
#else
#define TESSAVO_PREVIEW_INLINE inline
#endif

// The step down: `column` gets the weighted sum of `taps` rows of `count` bytes, rounded to 8 bits.
// With weights summing to 256, a sum plus the rounding stays below 256 * 256. Up to four rows at
// once keep each sum in a register while the rows stream past once.
template <std::size_t kTaps>
TESSAVO_PREVIEW_INLINE void WeighFixedRows(const std::uint8_t* const* rows,
                                           const std::uint16_t* weights,
                                           std::uint8_t* __restrict column, std::size_t count) {
  static_assert(kTaps >= 1 && kTaps <= 4);
  // Written out, so that the compiler knows the rows apart from the column.
  const std::uint8_t* __restrict row0 = rows[0];
  const std::uint8_t* __restrict row1 = rows[kTaps > 1 ? 1 : 0];
  const std::uint8_t* __restrict row2 = rows[kTaps > 2 ? 2 : 0];
  const std::uint8_t* __restrict row3 = rows[kTaps > 3 ? 3 : 0];
  const std::uint16_t weight0 = weights[0];
  const std::uint16_t weight1 = kTaps > 1 ? weights[1] : 0;
  const std::uint16_t weight2 = kTaps > 2 ? weights[2] : 0;
  const std::uint16_t weight3 = kTaps > 3 ? weights[3] : 0;
  for (std::size_t i = 0; i < count; ++i) {
    int sum = 128 + weight0 * row0[i];
    if constexpr (kTaps > 1) sum += weight1 * row1[i];
    if constexpr (kTaps > 2) sum += weight2 * row2[i];
    if constexpr (kTaps > 3) sum += weight3 * row3[i];
    column[i] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(sum) >> 8);
  }
}

// Any number of rows: in strips, so that the sums stay at hand.
TESSAVO_PREVIEW_INLINE void WeighManyRows(const std::uint8_t* const* rows,
                                          const std::uint16_t* weights, std::size_t taps,
                                          std::uint8_t* column, std::size_t count) {
  constexpr std::size_t kStrip = 128;
  std::uint16_t sums[kStrip];
  for (std::size_t start = 0; start < count; start += kStrip) {
    const std::size_t length = std::min(kStrip, count - start);
    for (std::size_t i = 0; i < length; ++i) sums[i] = 128;
    for (std::size_t tap = 0; tap < taps; ++tap) {
      const std::uint8_t* row = rows[tap] + start;
      const std::uint16_t weight = weights[tap];
      for (std::size_t i = 0; i < length; ++i)
        sums[i] = static_cast<std::uint16_t>(sums[i] + weight * row[i]);
    }
    for (std::size_t i = 0; i < length; ++i)
      column[start + i] = static_cast<std::uint8_t>(sums[i] >> 8);
  }
}

TESSAVO_PREVIEW_CLONES void WeighRows(const std::uint8_t* const* rows, const std::uint16_t* weights,
                                      std::size_t taps, std::uint8_t* column, std::size_t count) {
  switch (taps) {
  case 1:
    return WeighFixedRows<1>(rows, weights, column, count);
  case 2:
    return WeighFixedRows<2>(rows, weights, column, count);
  case 3:
    return WeighFixedRows<3>(rows, weights, column, count);
  case 4:
    return WeighFixedRows<4>(rows, weights, column, count);
  default:
    return WeighManyRows(rows, weights, taps, column, count);
  }
}

// Adds a row of bytes to their sums, for the cells of a block's rows.
TESSAVO_PREVIEW_CLONES void AddRow(const std::uint8_t* source, std::uint32_t* sums,
                                   std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) sums[i] += source[i];
}

// The step across takes the cells of an output in groups of four (16 bytes of colour) and so
// reads up to this many cells past the last one; their weight is 0.
constexpr int kCellsPerGroup = 4;

int Groups(const Taps& across) {
  return (across.count + kCellsPerGroup - 1) / kCellsPerGroup;
}

// The step across for grey: `column` holds one byte per cell.
template <int kTaps>
void AcrossGrey(const Taps& across, const std::uint8_t* column, std::uint8_t* line, int width) {
  const auto taps = static_cast<std::size_t>(kTaps > 0 ? kTaps : across.count);
  const std::uint16_t* weight = across.weights.data();
  for (int x = 0; x < width; ++x, weight += taps) {
    const std::uint8_t* cell = column + across.first[static_cast<std::size_t>(x)];
    std::uint32_t total = 128;
#pragma GCC unroll 8
    for (std::size_t tap = 0; tap < taps; ++tap) total += std::uint32_t{weight[tap]} * cell[tap];
    line[x] = static_cast<std::uint8_t>(total >> 8);
  }
}

// The step across for colour: `column` holds four bytes per cell, blue, green, red and 255, so
// that a weighted sum of cells is an RGB32 pixel, alpha included. `spread` holds the weights of
// each output four times over, 16 per group of cells.
#if defined(__SSE2__)
void AcrossColour(const Taps& across, const std::uint16_t* spread, const std::uint8_t* column,
                  std::uint8_t* line, int width) {
  const int groups = Groups(across);
  const __m128i zero = _mm_setzero_si128();
  const __m128i rounding = _mm_set1_epi16(128);
  auto* pixels = reinterpret_cast<std::uint32_t*>(line);
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* cells =
        column + static_cast<std::size_t>(across.first[static_cast<std::size_t>(x)]) * 4;
    __m128i total = rounding;
    for (int group = 0; group < groups; ++group, cells += 16, spread += 16) {
      const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
      const __m128i first = _mm_unpacklo_epi8(four, zero);
      const __m128i second = _mm_unpackhi_epi8(four, zero);
      total = _mm_add_epi16(
          total, _mm_mullo_epi16(first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(spread))));
      total = _mm_add_epi16(
          total,
          _mm_mullo_epi16(second, _mm_loadu_si128(reinterpret_cast<const __m128i*>(spread + 8))));
    }
    // Lanes 0-3 and 4-7 hold two halves of the sums (the rounding counted in both): fold them.
    total = _mm_sub_epi16(_mm_add_epi16(total, _mm_srli_si128(total, 8)), rounding);
    total = _mm_srli_epi16(total, 8);
    pixels[x] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(total, total)));
  }
}
#else
void AcrossColour(const Taps& across, const std::uint16_t* spread, const std::uint8_t* column,
                  std::uint8_t* line, int width) {
  const int taps = Groups(across) * kCellsPerGroup;
  auto* pixels = reinterpret_cast<std::uint32_t*>(line);
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* cell =
        column + static_cast<std::size_t>(across.first[static_cast<std::size_t>(x)]) * 4;
    std::uint32_t blue = 128;
    std::uint32_t green = 128;
    std::uint32_t red = 128;
    for (int tap = 0; tap < taps; ++tap, cell += 4, spread += 4) {
      blue += std::uint32_t{spread[0]} * cell[0];
      green += std::uint32_t{spread[0]} * cell[1];
      red += std::uint32_t{spread[0]} * cell[2];
    }
    pixels[x] = 0xFF000000u | (red >> 8) << 16 | (green >> 8) << 8 | blue >> 8;
  }
}
#endif

// The weights of `across` four times over, as AcrossColour takes them.
std::vector<std::uint16_t> Spread(const Taps& across) {
  const auto count = static_cast<std::size_t>(across.count);
  const auto taps = static_cast<std::size_t>(Groups(across) * kCellsPerGroup);
  std::vector<std::uint16_t> spread(across.first.size() * taps * 4, 0);
  for (std::size_t x = 0; x < across.first.size(); ++x)
    for (std::size_t tap = 0; tap < count; ++tap)
      std::fill_n(spread.begin() + static_cast<std::ptrdiff_t>((x * taps + tap) * 4), 4,
                  across.weights[x * count + tap]);
  return spread;
}

// The step across for grey, with the loop over taps unrolled for the usual counts.
void AcrossGrey(const Taps& across, const std::uint8_t* column, std::uint8_t* line, int width) {
  switch (across.count) {
  case 1:
    return AcrossGrey<1>(across, column, line, width);
  case 2:
    return AcrossGrey<2>(across, column, line, width);
  case 3:
    return AcrossGrey<3>(across, column, line, width);
  case 4:
    return AcrossGrey<4>(across, column, line, width);
  case 5:
    return AcrossGrey<5>(across, column, line, width);
  case 6:
    return AcrossGrey<6>(across, column, line, width);
  default:
    return AcrossGrey<0>(across, column, line, width);
  }
}

} // namespace

int TruncateToInt(float value) {
  constexpr float kBeyondInt = 2147483648.0f; // 2^31
  return value < kBeyondInt ? static_cast<int>(value) : std::numeric_limits<int>::max();
}

// The factors for `page` shown at `width` x `height` device pixels in a client of `client` at
// device pixel ratio `ratio`. They follow the page fitted by its width, which does not change as a
// scan adds rows, so one scan keeps one reduced copy; only a page long enough to outgrow
// kMaxCells moves to larger ones. Never larger than the source pixels per shown pixel.
ReductionFactors ChooseReductionFactors(const PixelRows& page, int clientWidth, double ratio,
                                        int width, int height) {
  const int scaledWidth = TruncateToInt(static_cast<float>(page.width) * page.xScale);
  const double fittedAcross = page.width / (std::min(scaledWidth, clientWidth) * ratio);
  const double fittedDown =
      fittedAcross * static_cast<double>(page.xScale) / static_cast<double>(page.yScale);
  const double across = static_cast<double>(page.width) / width;
  const double down = static_cast<double>(page.height) / height;
  const auto factor = [](double fitted, double shown) {
    const double wanted = std::ceil(std::min(fitted / kCellsPerPixel, double{kMaxFactor}));
    return std::clamp(static_cast<int>(wanted), 1,
                      std::max(1, static_cast<int>(std::min(shown, double{kMaxFactor}))));
  };
  ReductionFactors factors{factor(fittedAcross, across), factor(fittedDown, down)};
  while (static_cast<std::int64_t>(CeilDiv(page.width, factors.across)) *
                 CeilDiv(page.height, factors.down) >
             kMaxCells &&
         (factors.across < kMaxFactor || factors.down < kMaxFactor)) {
    if (factors.down == kMaxFactor ||
        (factors.across < kMaxFactor && across / factors.across >= down / factors.down))
      ++factors.across;
    else
      ++factors.down;
  }
  return factors;
}

bool PageReduction::Readable(const PixelRows& page) {
  return IsReducible(page);
}

// The page reduced by whole factors: cells of cellWidth x cellHeight source pixels, rows of cells
// top-down, each cell the rounded average of the source pixels it covers (the cells of the last
// column and row may cover fewer). Grey pages keep one byte per cell, colour pages four (blue,
// green, red, 255: the step across weighs a cell's channels as one word). Rows of cells are kept
// in chunks, so that a growing page never moves them.
class PageReduction::Cells {
public:
  static constexpr int kChunkRows = 64;

  void NoteChange(bool rowsAdded) {
    if (!rowsAdded)
      whole_ = true;
    else
      added_ = true;
  }

  // Brings the cells up to date with `page` at the given factors: only the rows added since the
  // last update when that is all that changed, else anew.
  void Update(const PixelRows& page, int cellWidth, int cellHeight) {
    const bool sameSource = page.bitsPerPixel == bitsPerPixel_ && page.width == width_ &&
                            cellWidth == cellWidth_ && cellHeight == cellHeight_;
    const bool unchanged = page.bits == seenBits_ && page.height == rows_ && page.pitch == pitch_;
    const bool extend = sameSource && !whole_ && page.height >= rows_ && (added_ || unchanged);
    whole_ = false;
    added_ = false;
    seenBits_ = page.bits;
    pitch_ = page.pitch;
    if (extend && unchanged) return;
    if (!extend) {
      bitsPerPixel_ = page.bitsPerPixel;
      width_ = page.width;
      cellWidth_ = cellWidth;
      cellHeight_ = cellHeight;
      channels_ = page.bitsPerPixel == 8 ? 1 : 4;
      cellsAcross_ = CeilDiv(width_, cellWidth_);
      rows_ = 0;
      // Chunks too small for rows of this page go; the others serve it again.
      if (static_cast<std::size_t>(kChunkRows) * RowBytes() > chunkBytes_) {
        chunks_.clear();
        chunkBytes_ = static_cast<std::size_t>(kChunkRows) * RowBytes();
      }
    }
    // The last row of cells may have been partial: it is made again with the new rows.
    const int firstCellRow = rows_ / cellHeight_;
    const int cellRows = CeilDiv(page.height, cellHeight_);
    while (static_cast<int>(chunks_.size()) * kChunkRows < cellRows)
      chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(chunkBytes_));
    for (int cellRow = firstCellRow; cellRow < cellRows; ++cellRow) ReduceRow(page, cellRow);
    rows_ = page.height;
  }

  std::size_t RowBytes() const {
    return static_cast<std::size_t>(cellsAcross_) * static_cast<std::size_t>(channels_);
  }

  std::uint8_t* CellRow(int cellRow) const {
    return chunks_[static_cast<std::size_t>(cellRow / kChunkRows)].get() +
           static_cast<std::size_t>(cellRow % kChunkRows) * RowBytes();
  }

  void ReduceRow(const PixelRows& page, int cellRow) {
    const int top = cellRow * cellHeight_;
    const int bottom = std::min(top + cellHeight_, page.height);
    const int bytesPerPixel = page.bitsPerPixel / 8;
    const auto rowBytes =
        static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytesPerPixel);
    // The rows summed byte by byte first, then the sums of each cell's columns.
    sums_.resize(rowBytes);
    for (int row = top; row < bottom; ++row) {
      // Rows are bottom-up in memory: picture row 0 is the last one there.
      const std::uint8_t* source = page.bits + static_cast<std::size_t>(page.height - 1 - row) *
                                                   static_cast<std::size_t>(page.pitch);
      if (row == top)
        std::copy(source, source + rowBytes, sums_.begin());
      else
        AddRow(source, sums_.data(), rowBytes);
    }
    const auto rows = static_cast<std::uint32_t>(bottom - top);
    if (bytesPerPixel == 1)
      MakeCells<1>(rows, CellRow(cellRow));
    else
      MakeCells<3>(rows, CellRow(cellRow));
  }

  // The cells of a row from the sums of `rows` rows of pixels.
  template <std::size_t kBytes> void MakeCells(std::uint32_t rows, std::uint8_t* target) const {
    const Divider whole(rows * static_cast<std::uint32_t>(cellWidth_));
    const int lastColumns = width_ - (cellsAcross_ - 1) * cellWidth_;
    const Divider last(rows * static_cast<std::uint32_t>(lastColumns));
    const std::uint32_t* sum = sums_.data();
    for (int cell = 0; cell < cellsAcross_; ++cell) {
      const bool isLast = cell == cellsAcross_ - 1;
      const int columns = isLast ? lastColumns : cellWidth_;
      const Divider& divide = isLast ? last : whole;
      std::uint32_t total[kBytes] = {};
      for (int column = 0; column < columns; ++column, sum += kBytes)
        for (std::size_t channel = 0; channel < kBytes; ++channel) total[channel] += sum[channel];
      for (std::size_t channel = 0; channel < kBytes; ++channel) *target++ = divide(total[channel]);
      if (kBytes == 3) *target++ = 255;
    }
  }

  PageReduction::Picture Render(int width, int height, std::size_t largestPictureBytes) {
    const auto lineBytes = static_cast<std::size_t>((width * (channels_ == 1 ? 1 : 4) + 3) & ~3);
    // Made for the largest picture the client shows and kept: a page growing in a scan never
    // moves it, and its memory is touched only as far as the picture reaches.
    const std::size_t bytes = lineBytes * static_cast<std::size_t>(height);
    if (pixelBytes_ < bytes) {
      pixelBytes_ = std::max(bytes, largestPictureBytes);
      pixels_ = std::make_unique_for_overwrite<std::uint8_t[]>(pixelBytes_);
    }
    const Taps across = MakeTaps(width_, cellWidth_, cellsAcross_, width);
    const Taps down = MakeTaps(rows_, cellHeight_, CeilDiv(rows_, cellHeight_), height);
    // Room for the taps that run past the last cell (their weight is 0).
    column_.resize(static_cast<std::size_t>(cellsAcross_ + Groups(across) * kCellsPerGroup) *
                   static_cast<std::size_t>(channels_));
    const std::vector<std::uint16_t> spread =
        channels_ == 1 ? std::vector<std::uint16_t>() : Spread(across);
    const auto downTaps = static_cast<std::size_t>(down.count);
    rowsOfTaps_.resize(downTaps);
    weightsOfTaps_.resize(downTaps);
    for (int y = 0; y < height; ++y) {
      // Down first (the rows of cells that weigh in), then across.
      const auto yi = static_cast<std::size_t>(y);
      std::size_t taps = 0;
      for (std::size_t tap = 0; tap < downTaps; ++tap) {
        const std::uint16_t weight = down.weights[yi * downTaps + tap];
        if (weight == 0) continue;
        rowsOfTaps_[taps] = CellRow(down.first[yi] + static_cast<int>(tap));
        weightsOfTaps_[taps++] = weight;
      }
      WeighRows(rowsOfTaps_.data(), weightsOfTaps_.data(), taps, column_.data(), RowBytes());
      std::uint8_t* line = pixels_.get() + yi * lineBytes;
      if (channels_ == 1)
        AcrossGrey(across, column_.data(), line, width);
      else
        AcrossColour(across, spread.data(), column_.data(), line, width);
    }
    return {pixels_.get(), width, height, lineBytes, channels_ == 1};
  }

  bool whole_ = true;
  bool added_ = false;
  const std::uint8_t* seenBits_ = nullptr;
  int bitsPerPixel_ = 0;
  int width_ = 0;
  int pitch_ = 0;
  int rows_ = 0; // picture rows taken in
  int cellWidth_ = 1;
  int cellHeight_ = 1;
  int channels_ = 1;
  int cellsAcross_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_; // kChunkRows rows of cells each
  std::size_t chunkBytes_ = 0;                          // the size of every chunk
  std::unique_ptr<std::uint8_t[]> pixels_;              // what Render shows
  std::size_t pixelBytes_ = 0;
  // Working rows, kept to spare allocations.
  std::vector<std::uint32_t> sums_;
  std::vector<std::uint8_t> column_;
  std::vector<const std::uint8_t*> rowsOfTaps_;
  std::vector<std::uint16_t> weightsOfTaps_;
};

PageReduction::PageReduction() : cells_(std::make_unique<Cells>()) {}

PageReduction::~PageReduction() = default;

void PageReduction::NoteChange(bool rowsAdded) {
  cells_->NoteChange(rowsAdded);
}

void PageReduction::Update(const PixelRows& page, ReductionFactors factors) {
  cells_->Update(page, factors.across, factors.down);
}

PageReduction::Picture PageReduction::Render(int width, int height,
                                             std::size_t largestPictureBytes) {
  return cells_->Render(width, height, largestPictureBytes);
}

} // namespace tessavo::page
