// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tessavo::clean {

// A picture as cleaning and joining take and give it: rows top-down, each `stride` bytes (at
// least width * bitsPerPixel / 8); 8 bits per pixel is grey, 24 is blue, green, red.
struct Raster {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitsPerPixel = 24;
  std::uint32_t stride = 0;
  std::vector<std::uint8_t> bytes;
  int dotsPerInch = 0; // 0: not known

  int Channels() const { return bitsPerPixel / 8; }
  const std::uint8_t* Row(std::uint32_t y) const { return bytes.data() + std::size_t{y} * stride; }
  std::uint8_t* Row(std::uint32_t y) { return bytes.data() + std::size_t{y} * stride; }
  // True for 8 or 24 bits, a stride that holds a row, and bytes that hold every row.
  bool Valid() const;
  // A white picture of the size and depth, rows packed.
  static Raster Blank(std::uint32_t width, std::uint32_t height, int bitsPerPixel, int dotsPerInch);
};

} // namespace tessavo::clean
