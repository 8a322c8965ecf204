// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The resolution a picture file records about itself, read straight from its own header fields:
// a second opinion for pictures whose decoder reports the 72 dpi it assumes for files without
// one (FreeImage ignores the EXIF resolution of JPEG files, for one).
namespace tessavo::page {

struct DotsPerMetre {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// The resolution recorded in a JPEG (EXIF resolution, else JFIF density), PNG (pHYs), TIFF or
// BMP file given whole, in dots per metre rounded to the nearest; nothing when the file records
// none (or only an aspect ratio) or is not one of these types. A value recorded for one axis
// alone serves both.
std::optional<DotsPerMetre> RecordedResolution(std::span<const std::uint8_t> file);

} // namespace tessavo::page
