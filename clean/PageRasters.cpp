// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/PageRasters.h"

#include "clean/ScanCleaner.h"

#include <cstring>
#include <vector>

namespace tessavo::clean {

Raster RasterOf(const page::PagePicture& picture) {
  Raster raster;
  if (picture.Empty()) return raster;
  raster.width = static_cast<std::uint32_t>(picture.Width());
  raster.height = static_cast<std::uint32_t>(picture.Height());
  raster.bitsPerPixel = picture.BitsPerPixel();
  raster.stride = raster.width * static_cast<std::uint32_t>(raster.bitsPerPixel / 8);
  raster.dotsPerInch = picture.DotsPerInch();
  raster.bytes.resize(std::size_t{raster.stride} * raster.height);
  const auto pitch = static_cast<std::size_t>(picture.Pitch());
  // The picture keeps its rows bottom-up.
  for (std::uint32_t y = 0; y < raster.height; ++y)
    std::memcpy(raster.Row(y), picture.Bits() + (raster.height - 1 - y) * pitch, raster.stride);
  return raster;
}

page::PagePicture PictureOf(const Raster& raster, const page::PagePicture& resolution) {
  if (!raster.Valid()) return {};
  // The picture takes its rows bottom-up.
  const std::size_t row = std::size_t{raster.width} * static_cast<std::size_t>(raster.Channels());
  std::vector<std::uint8_t> rows(row * raster.height);
  for (std::uint32_t y = 0; y < raster.height; ++y)
    std::memcpy(rows.data() + (raster.height - 1 - y) * row, raster.Row(y), row);
  page::PagePicture picture = page::PagePicture::CopyOfRows(
      rows.data(), static_cast<int>(raster.width), static_cast<int>(raster.height),
      static_cast<int>(row), raster.bitsPerPixel);
  if (!picture.Empty())
    picture.SetDotsPerMetre(resolution.DotsPerMetreX(), resolution.DotsPerMetreY());
  return picture;
}

page::PagePicture CleanPicture(const page::PagePicture& picture) {
  if (picture.Empty()) return picture;
  const CleanResult cleaned = CleanScan(RasterOf(picture));
  if (!cleaned.changed) return picture;
  page::PagePicture result = PictureOf(cleaned.page, picture);
  return result.Empty() ? picture : result;
}

} // namespace tessavo::clean
