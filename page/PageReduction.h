// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The preview's resampling: the page picture kept reduced by whole factors, which a block of a
// scan only extends by the rows it added, and resampled by area averaging to the size shown.
namespace tessavo::page {

// A page picture's pixels, read-only: 8-bit grey or 24-bit colour (bytes blue, green, red), rows
// bottom-up (the first row in memory is the bottom of the picture), `pitch` bytes from one row to
// the next, and the scale still pending on it (1.0 when none).
struct PixelRows {
  const std::uint8_t* bits = nullptr; // null: no picture
  int bitsPerPixel = 0;
  int width = 0;
  int height = 0;
  int pitch = 0;
  float xScale = 1.0f;
  float yScale = 1.0f;
};

// Cells of `across` x `down` source pixels.
struct ReductionFactors {
  int across = 1;
  int down = 1;
};

// Truncates a non-negative float towards zero, saturating at the largest int.
int TruncateToInt(float value);

// The factors for `page` (with its pending scale) shown at `width` x `height` device pixels in a
// client `clientWidth` wide at device pixel ratio `ratio`. They follow the page fitted by its
// width, which does not change as a scan adds rows, so one scan keeps one reduced copy; only a
// page long enough to outgrow the copy's bound moves to larger ones. Never larger than the source
// pixels per shown pixel.
ReductionFactors ChooseReductionFactors(const PixelRows& page, int clientWidth, double ratio,
                                        int width, int height);

// The page reduced by whole factors (each cell the rounded average of its pixels) and resampled
// from there. It keeps its memory from one page to the next. Single-threaded.
class PageReduction {
public:
  PageReduction();
  ~PageReduction();
  PageReduction(const PageReduction&) = delete;
  PageReduction& operator=(const PageReduction&) = delete;

  // Whether `page` can be reduced: pixels, a size, 8 or 24 bits, a pitch that holds a row.
  static bool Readable(const PixelRows& page);

  // The picture changed; `rowsAdded`: only by rows added at its bottom since the last Update.
  void NoteChange(bool rowsAdded);
  // Brings the cells up to date with `page` (Readable) at `factors`: only the rows added since
  // the last update when that is all that changed, else anew. `page` is read during the call.
  void Update(const PixelRows& page, ReductionFactors factors);

  // The cells resampled: `lineBytes` from one row to the next, top-down; grey bytes, or 32-bit
  // words 0xFFRRGGBB. The pixels are memory of this object, valid until the next call.
  struct Picture {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t lineBytes = 0;
    bool grey = false;
  };
  // Resamples the cells by area averaging to `width` x `height` pixels; the memory is made for
  // `largestPictureBytes` at least and kept.
  Picture Render(int width, int height, std::size_t largestPictureBytes);

private:
  class Cells;
  std::unique_ptr<Cells> cells_;
};

} // namespace tessavo::page
