// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The size of the pictures in a file, read from the format's own header fields, for the formats
// whose decoder cannot be asked for the header alone: a few bytes may promise gigabytes of
// pixels, and the promise is checked before anything is decoded.
namespace tessavo::page {

struct PictureGeometry {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Bits a pixel takes while it is decoded (the decoder's own buffers where they are larger
  // than the picture it hands back).
  std::uint32_t bitsPerPixel = 0;
};

// The geometry of each picture in `file` (from its start, as much of it as was read), one entry
// per page or frame in order, for a file of type `format` (FreeImage's name of the type: "GIF",
// "SGI", "J2K", "JP2", "DDS", "KOALA"). Nothing when the type is not one of these or the header
// cannot be read.
std::optional<std::vector<PictureGeometry>> HeaderGeometry(std::string_view format,
                                                           std::span<const std::uint8_t> file);

} // namespace tessavo::page
