// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessavo::scansim {

// A page for the simulated scanner to scan, in the pixel formats the host's page image uses:
// rows top-down and packed; colour 3 bytes per pixel in the order blue, green, red; grey 1 byte.
// A host that decodes the scanner's blocks correctly rebuilds `colour` or `grey` exactly.
struct ScanPicture {
  std::string name;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> colour;
  std::vector<std::uint8_t> grey;

  // Reads a picture file of any type FreeImage reads. Empty, with `error` set to the reason, when
  // the file cannot be read or is not a picture.
  static std::optional<ScanPicture> Load(const std::string& path, std::string& error);
  // A picture from colour pixels (blue, green, red; rows top-down); grey derived by GreyOf.
  static ScanPicture FromColour(std::string name, std::uint32_t width, std::uint32_t height,
                                std::vector<std::uint8_t> bgr);
  // The grey value the scanner gives a colour pixel.
  static std::uint8_t GreyOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
};

} // namespace tessavo::scansim
