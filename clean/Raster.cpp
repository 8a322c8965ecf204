// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/Raster.h"

namespace tessavo::clean {

bool Raster::Valid() const {
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return false;
  if (width == 0 || height == 0) return false;
  if (std::uint64_t{stride} < std::uint64_t{width} * static_cast<std::uint64_t>(Channels())) return false;
  return bytes.size() >= std::uint64_t{stride} * (height - 1) + std::uint64_t{width} * static_cast<std::uint64_t>(Channels());
}

Raster Raster::Blank(std::uint32_t width, std::uint32_t height, int bitsPerPixel, int dotsPerInch) {
  Raster raster;
  raster.width = width;
  raster.height = height;
  raster.bitsPerPixel = bitsPerPixel;
  raster.stride = width * static_cast<std::uint32_t>(bitsPerPixel / 8);
  raster.bytes.assign(std::size_t{raster.stride} * height, 255);
  raster.dotsPerInch = dotsPerInch;
  return raster;
}

} // namespace tessavo::clean
