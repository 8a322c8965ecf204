// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/internal/Index.h"
#include "clean/internal/Pictures.h"

#include "clean/internal/Index.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <tuple>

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
  // The brightest of each block, straight from the rows (a picture the size of the scan would
  // cost more to build than the reduction itself).
  for (int y = 0; y < rh * factor; ++y) {
    const std::uint8_t* row = grey.data() + Offset(y, width, 0);
    std::uint8_t* reduced = out.data() + Offset(y / factor, rw, 0);
    for (int x = 0, c = 0; c < rw; ++c) {
      std::uint8_t most = reduced[c];
      for (int k = 0; k < factor; ++k, ++x) most = std::max(most, row[x]);
      reduced[c] = most;
    }
  }
  PixPtr pix(pixCreate(rw, rh, 8));
  if (!pix) return out;
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  for (int y = 0; y < rh; ++y) {
    l_uint32* line = data + Offset(y, wpl, 0);
    const std::uint8_t* row = out.data() + Offset(y, rw, 0);
    for (int x = 0; x < rw; ++x) SET_DATA_BYTE(line, x, row[x]);
  }
  PixPtr closed(pixCloseGray(pix.get(), 5, 5));
  if (!closed) return out;
  const l_uint32* cdata = pixGetData(closed.get());
  const int cwpl = pixGetWpl(closed.get());
  for (int y = 0; y < rh; ++y) {
    const l_uint32* line = cdata + Offset(y, cwpl, 0);
    for (int x = 0; x < rw; ++x)
      out[Offset(y, rw, x)] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
  }
  return out;
}

Raster Resample(const Raster& scan, const PageGeometry& geometry) {
  const auto width = static_cast<std::uint32_t>(geometry.width);
  const auto height = static_cast<std::uint32_t>(geometry.height);
  Raster page = Raster::Blank(width, height, scan.bitsPerPixel, scan.dotsPerInch);
  const std::size_t channels = static_cast<std::size_t>(scan.Channels());
  const double lastX = scan.width - 1.0, lastY = scan.height - 1.0;
  // The map from page to scan is smooth: solved exactly at knots along each row and followed
  // in straight lines between them.
  constexpr std::uint32_t kStep = 32;
  const auto rows = [&](std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t y = from; y < to; ++y) {
      std::uint8_t* out = page.Row(y);
      double hint = -1;
      auto [bx, by] = geometry.ScanAt(0, y, hint);
      for (std::uint32_t x0 = 0; x0 < width; x0 += kStep) {
        const std::uint32_t x1 = std::min(width - 1, x0 + kStep);
        const double ax = bx, ay = by;
        if (x1 != x0) std::tie(bx, by) = geometry.ScanAt(x1, y, hint);
        const std::uint32_t end = x1 == width - 1 ? width : x1;
        const double span = x1 == x0 ? 1.0 : static_cast<double>(x1 - x0);
        // Between knots the scan position moves in equal steps: followed in fixed point, with
        // weights of 1/256 (a position on a whole pixel keeps the pixel's value exactly).
        constexpr double kOne = 65536.0;
        const auto fixed = [&](double value, double last) {
          return static_cast<std::int64_t>(std::clamp(value, 0.0, last) * kOne + 0.5);
        };
        std::int64_t fx = fixed(ax, lastX), fy = fixed(ay, lastY);
        const std::int64_t endX = fixed(bx, lastX), endY = fixed(by, lastY);
        const auto count = static_cast<std::int64_t>(span);
        const std::int64_t stepX = (endX - fx) / count, stepY = (endY - fy) / count;
        for (std::uint32_t x = x0; x < end; ++x, fx += stepX, fy += stepY) {
          const auto ix = static_cast<std::uint32_t>(fx >> 16), iy = static_cast<std::uint32_t>(fy >> 16);
          const std::uint32_t jx = ix + 1 < scan.width ? ix + 1 : ix;
          const std::uint32_t jy = iy + 1 < scan.height ? iy + 1 : iy;
          const auto wx = static_cast<std::uint32_t>((fx >> 8) & 0xFF), wy = static_cast<std::uint32_t>((fy >> 8) & 0xFF);
          const std::uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy);
          const std::uint32_t w01 = (256 - wx) * wy, w11 = wx * wy;
          const std::uint8_t* a = scan.Row(iy);
          const std::uint8_t* b = scan.Row(jy);
          const std::size_t i0 = ix * channels, i1 = jx * channels;
          std::uint8_t* o = out + x * channels;
          for (std::size_t c = 0; c < channels; ++c)
            o[c] = static_cast<std::uint8_t>(
                (a[i0 + c] * w00 + a[i1 + c] * w10 + b[i0 + c] * w01 + b[i1 + c] * w11 + 32768) >> 16);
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
