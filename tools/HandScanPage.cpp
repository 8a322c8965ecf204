// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/HandScanPage.h"

#include "clean/PageRasters.h"
#include "scan/CScanner_FreeImage.h"

#include <algorithm>
#include <cstring>

namespace tessavo::tools {

std::optional<clean::Raster> PageRaster(const CScanner_FreeImage& scanner) {
  if (scanner.Page().Empty()) return std::nullopt;
  return clean::RasterOf(scanner.Page());
}

bool CleanPage(CScanner_FreeImage& scanner) {
  scanner.ApplyPendingScale();
  const page::PagePicture& page = scanner.Page();
  if (page.Empty()) return false;
  const page::PagePicture cleaned = clean::CleanPicture(page);
  if (cleaned.SharesPixelsWith(page)) return false;
  scanner.ReplacePage(cleaned);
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
