// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The host's side of a scan, written out independently for checking the simulated scanner: poll
// block headers through the link, read each block from device memory, keep the window, turn
// planes into pixels, and mirror the lines, as the scan controller does.

#include "scanner/NvUSB.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace tessavo::scansim::test {

struct HostPage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bytesPerPixel = 0;
  std::vector<std::uint8_t> pixels; // top-down, blue green red
  std::vector<std::vector<std::uint32_t>> headers;
};

inline std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t index) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + index * 4, 4);
  return value;
}

// Fetches blocks until the scanner's status leaves 1 and no block is left. False on any failed
// request or a header the host would refuse.
inline bool ScanPage(scanner::NvUSB& link, bool newerHeader, HostPage& page) {
  std::uint32_t pageWidth = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    std::vector<std::uint8_t> header(newerHeader ? 52 : 44);
    if (!link.NvUSB_VenderCmd_GetData(1, header.data(), static_cast<std::uint32_t>(header.size())))
      return false;
    std::vector<std::uint32_t> words;
    for (std::size_t i = 0; i < header.size() / 4; ++i) words.push_back(WordAt(header, i));
    if (words[0] != 0) {
      page.headers.push_back(words);
      const std::uint32_t colour = words[1], width = words[3], lines = words[4];
      if (colour > 1) return false;
      const std::uint32_t f = colour == 1 ? 3 : 1;
      const bool window = words[6] != 0;
      const std::uint32_t keep = window ? words[10] - words[9] + 1 : lines;
      if (pageWidth == 0) pageWidth = window ? words[8] - words[7] + 1 : width;
      std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * lines * f);
      if (!link.xReadDeviceMemory(words[5], static_cast<std::uint32_t>(raw.size()), raw.data()))
        return false;
      const std::size_t start =
          window ? static_cast<std::size_t>(width) * words[9] * f + (width - words[8]) : 0;
      for (std::uint32_t l = 0; l < keep; ++l) {
        const std::uint8_t* src = raw.data() + start + static_cast<std::size_t>(l) * width * f;
        std::vector<std::uint8_t> row(static_cast<std::size_t>(pageWidth) * f);
        for (std::uint32_t j = 0; j < pageWidth; ++j) {
          // Every line is mirrored: the first pixel copied ends up rightmost.
          std::uint8_t* out = &row[static_cast<std::size_t>(pageWidth - 1 - j) * f];
          if (f == 1) {
            out[0] = src[j];
          } else {
            out[0] = src[2 * width + j];
            out[1] = src[width + j];
            out[2] = src[j];
          }
        }
        page.pixels.insert(page.pixels.end(), row.begin(), row.end());
      }
      page.width = pageWidth;
      page.height += keep;
      page.bytesPerPixel = f;
    }
    std::uint32_t status = 0;
    if (!link.NvUSB_VenderCmd_GetData(0, &status, 4)) return false;
    if (status != 1 && words[0] == 0) return true;
  }
  return false;
}

} // namespace tessavo::scansim::test
