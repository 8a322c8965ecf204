// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/HandScanPage.h"

#include "clean/ScanCleaner.h"
#include "scan/CScanner_FreeImage.h"

#include <algorithm>
#include <cstring>

namespace tessavo::tools {

std::optional<clean::Raster> PageRaster(const CScanner_FreeImage& scanner) {
  const std::uint8_t* bits = scanner.Bits();
  const int depth = scanner.BitsPerPixel();
  if (bits == nullptr || (depth != 8 && depth != 24) || scanner.Width() <= 0 || scanner.Height() <= 0)
    return std::nullopt;
  clean::Raster raster;
  raster.width = static_cast<std::uint32_t>(scanner.Width());
  raster.height = static_cast<std::uint32_t>(scanner.Height());
  raster.bitsPerPixel = depth;
  raster.stride = raster.width * static_cast<std::uint32_t>(depth / 8);
  raster.dotsPerInch = scanner.DotsPerInch();
  raster.bytes.resize(std::size_t{raster.stride} * raster.height);
  const auto pitch = static_cast<std::size_t>(scanner.Pitch());
  for (std::uint32_t y = 0; y < raster.height; ++y)
    std::memcpy(raster.Row(y), bits + (raster.height - 1 - y) * pitch, raster.stride);
  return raster;
}

bool CleanPage(CScanner_FreeImage& scanner) {
  scanner.ApplyPendingScale();
  const std::optional<clean::Raster> raster = PageRaster(scanner);
  if (!raster) return false;
  const clean::CleanResult cleaned = clean::CleanScan(*raster);
  if (!cleaned.changed) return false;
  scanner.ReplacePage(cleaned.page.bytes.data(), static_cast<int>(cleaned.page.width),
                      static_cast<int>(cleaned.page.height), static_cast<int>(cleaned.page.stride));
  return true;
}

std::vector<std::uint8_t> BottomUp(const clean::Raster& raster, int& pitch) {
  const std::size_t row = std::size_t{raster.width} * static_cast<std::size_t>(raster.Channels());
  const std::size_t padded = (row + 3) / 4 * 4;
  pitch = static_cast<int>(padded);
  std::vector<std::uint8_t> pixels(padded * raster.height, 0);
  for (std::uint32_t y = 0; y < raster.height; ++y)
    std::memcpy(pixels.data() + (raster.height - 1 - y) * padded, raster.Row(y), row);
  return pixels;
}

} // namespace tessavo::tools
