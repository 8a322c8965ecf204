// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The page the scan benchmarks scan: A4 at 300 dpi in colour, noise that no compression or
// shortcut can take advantage of, sent in blocks of 64 lines.

#include "scansim/ScanPicture.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tessavo::bench {

inline constexpr std::uint32_t kWidth = 2480;
inline constexpr std::uint32_t kHeight = 3508;
inline constexpr std::uint32_t kLinesPerBlock = 64;

inline const scansim::ScanPicture& A4Page() {
  static const scansim::ScanPicture picture = [] {
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::uint32_t state = 12345;
    for (auto& byte : bgr) {
      state = state * 1664525u + 1013904223u;
      byte = static_cast<std::uint8_t>(state >> 24);
    }
    return scansim::ScanPicture::FromColour("A4", kWidth, kHeight, std::move(bgr));
  }();
  return picture;
}

} // namespace tessavo::bench
