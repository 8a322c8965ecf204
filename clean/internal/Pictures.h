// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clean/Raster.h"
#include "clean/ScanCleaner.h"

#include <leptonica/allheaders.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tessavo::clean::internal {

struct PixDeleter {
  void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The picture's grey values, rows packed.
std::vector<std::uint8_t> Grey(const Raster& raster);

// Reduced by `factor` keeping the brightest pixel of each block, then closed (brightest, then
// darkest of each neighbourhood): text on paper disappears, the desk stays.
std::vector<std::uint8_t> ClosedMaximum(const std::vector<std::uint8_t>& grey, int width,
                                        int height, int factor);

// The page of `geometry` drawn from `scan`, bilinear, in the scan's depth and resolution.
Raster Resample(const Raster& scan, const PageGeometry& geometry);

// The value of channel `c` at fractional (x, y), held at the picture's borders.
inline double Sample(const Raster& raster, double x, double y, int c) {
  const double cx = x < 0 ? 0 : x > raster.width - 1 ? raster.width - 1 : x;
  const double cy = y < 0 ? 0 : y > raster.height - 1 ? raster.height - 1 : y;
  const auto ix = static_cast<std::uint32_t>(cx), iy = static_cast<std::uint32_t>(cy);
  const std::uint32_t jx = ix + 1 < raster.width ? ix + 1 : ix;
  const std::uint32_t jy = iy + 1 < raster.height ? iy + 1 : iy;
  const double tx = cx - ix, ty = cy - iy;
  const auto n = static_cast<std::uint32_t>(raster.Channels());
  const auto k = static_cast<std::uint32_t>(c);
  const std::uint8_t* a = raster.Row(iy);
  const std::uint8_t* b = raster.Row(jy);
  const double top = a[ix * n + k] + (a[jx * n + k] - a[ix * n + k]) * tx;
  const double bottom = b[ix * n + k] + (b[jx * n + k] - b[ix * n + k]) * tx;
  return top + (bottom - top) * ty;
}

} // namespace tessavo::clean::internal
