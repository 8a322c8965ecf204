// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/internal/Index.h"
#include "clean/internal/Pictures.h"

#include "clean/internal/Index.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace tessavo::clean::internal {

std::vector<std::uint8_t> Grey(const Raster& raster) {
  std::vector<std::uint8_t> grey(std::size_t{raster.width} * raster.height);
  for (std::uint32_t y = 0; y < raster.height; ++y) {
    const std::uint8_t* row = raster.Row(y);
    std::uint8_t* out = grey.data() + std::size_t{y} * raster.width;
    if (raster.bitsPerPixel == 8) {
      std::copy(row, row + raster.width, out);
      continue;
    }
    for (std::uint32_t x = 0; x < raster.width; ++x) {
      const std::uint8_t* p = row + x * 3;
      out[x] = static_cast<std::uint8_t>((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8);
    }
  }
  return grey;
}

std::vector<std::uint8_t> ClosedMaximum(const std::vector<std::uint8_t>& grey, int width,
                                        int height, int factor) {
  const int rw = width / factor, rh = height / factor;
  std::vector<std::uint8_t> out(Offset(rh, rw, 0), 0);
  PixPtr pix(pixCreate(width, height, 8));
  if (!pix) return out;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < height; ++y) {
    l_uint32* line = data + Offset(y, wpl, 0);
    const std::uint8_t* row = grey.data() + Offset(y, width, 0);
    for (int x = 0; x < width; ++x) SET_DATA_BYTE(line, x, row[x]);
  }
  PixPtr reduced(pixScaleGrayMinMax(pix.get(), factor, factor, L_CHOOSE_MAX));
  if (!reduced) return out;
  PixPtr closed(pixCloseGray(reduced.get(), 5, 5));
  if (!closed) return out;
  const int cw = std::min(rw, static_cast<int>(pixGetWidth(closed.get())));
  const int ch = std::min(rh, static_cast<int>(pixGetHeight(closed.get())));
  const l_uint32* cdata = pixGetData(closed.get());
  const int cwpl = pixGetWpl(closed.get());
  for (int y = 0; y < ch; ++y) {
    const l_uint32* line = cdata + Offset(y, cwpl, 0);
    for (int x = 0; x < cw; ++x)
      out[Offset(y, rw, x)] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
  }
  return out;
}

Raster Resample(const Raster& scan, const PageGeometry& geometry) {
  const auto width = static_cast<std::uint32_t>(geometry.width);
  const auto height = static_cast<std::uint32_t>(geometry.height);
  Raster page = Raster::Blank(width, height, scan.bitsPerPixel, scan.dotsPerInch);
  const int channels = scan.Channels();
  // The map from page to scan is smooth: solved exactly at knots along each row and followed
  // in straight lines between them.
  constexpr std::uint32_t kStep = 16;
  const auto rows = [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t y = from; y < to; ++y) {
      std::uint8_t* out = page.Row(y);
      for (std::uint32_t x0 = 0; x0 < width; x0 += kStep) {
        const std::uint32_t x1 = std::min(width - 1, x0 + kStep);
        const auto [ax, ay] = geometry.ScanAt(x0, y);
        const auto [bx, by] = x1 == x0 ? std::pair{ax, ay} : geometry.ScanAt(x1, y);
        const std::uint32_t end = x1 == width - 1 ? width : x1;
        for (std::uint32_t x = x0; x < end; ++x) {
          const double t = x1 == x0 ? 0.0 : static_cast<double>(x - x0) / (x1 - x0);
          const double sx = ax + (bx - ax) * t, sy = ay + (by - ay) * t;
          for (int c = 0; c < channels; ++c)
            out[Offset(x, channels, c)] =
                static_cast<std::uint8_t>(std::clamp(std::lround(Sample(scan, sx, sy, c)), 0L, 255L));
        }
      }
    }
  };
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  if (workers == 1 || height < 64) {
    rows(0, height);
    return page;
  }
  std::vector<std::thread> threads;
  for (unsigned k = 0; k < workers; ++k)
    threads.emplace_back(rows, height * k / workers, height * (k + 1) / workers);
  for (std::thread& thread : threads) thread.join();
  return page;
}

} // namespace tessavo::clean::internal
