// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scansim/ScanPicture.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tessavo::scansim {

// The data block header as the scanner sends it: little-endian 32-bit words. Older firmware sends
// words 0..10 (44 bytes), newer firmware all 13 (52 bytes).
struct BlockHeader {
  std::uint32_t status = 0; // 0 no data, 1 data, 2 data moved too fast (overspeed)
  std::uint32_t colour = 0; // 0 grey, 1 colour (planes red, green, blue)
  std::uint32_t reserved = 0;
  std::uint32_t width = 0; // pixels per line in device memory
  std::uint32_t lines = 0; // lines in the block
  std::uint32_t address = 0;
  std::uint32_t window = 0; // non-zero: the next four words name the part to keep
  std::uint32_t firstColumn = 0;
  std::uint32_t lastColumn = 0;
  std::uint32_t firstLine = 0;
  std::uint32_t lastLine = 0;
  std::uint32_t xScale = 0x10000; // 16.16 fixed point
  std::uint32_t yScale = 0x10000;

  static constexpr std::uint32_t kOlderSize = 44;
  static constexpr std::uint32_t kNewerSize = 52;
  // The header's bytes: 44 or 52 of them.
  std::vector<std::uint8_t> Bytes(bool newerLayout) const;
};

// How the scanner cuts a picture into blocks.
struct ScanOptions {
  std::uint32_t linesPerBlock = 64;
  // Pad every block with junk columns and lines around the picture and name the picture's part
  // with the header's window.
  bool window = false;
  // Scales of the newer header.
  std::uint32_t xScale = 0x10000;
  std::uint32_t yScale = 0x10000;
  // Blocks (0 = first) that report overspeed.
  std::vector<int> overspeedBlocks;
  // Changes a block's header before it is sent, for malformed headers (windows or sizes out of
  // range, unknown colour values). The block's bytes stay as laid out.
  std::function<void(BlockHeader& header, int block)> editHeader;
};

// Junk columns and lines on each side of the picture in a windowed block.
inline constexpr std::uint32_t kWindowMargin = 3;

// One block: `rows` picture rows from `firstRow` laid out as device memory, so that a host that
// keeps the header's window, reads colour planes red, green, blue and mirrors every line gets the
// picture rows back. The header's address is `address`.
struct ScanBlock {
  BlockHeader header;
  std::vector<std::uint8_t> bytes;
};
ScanBlock LayOutBlock(const ScanPicture& picture, bool colour, std::uint32_t firstRow,
                      std::uint32_t rows, const ScanOptions& options, std::uint32_t address);

} // namespace tessavo::scansim
