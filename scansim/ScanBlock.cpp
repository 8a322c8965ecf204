// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/ScanBlock.h"

#include "base/ByteOrder.h"

namespace tessavo::scansim {

std::vector<std::uint8_t> BlockHeader::Bytes(bool newerLayout) const {
  const std::uint32_t words[] = {status,   colour, reserved,    width,      lines,
                                 address,  window, firstColumn, lastColumn, firstLine,
                                 lastLine, xScale, yScale};
  const std::size_t count = newerLayout ? 13 : 11;
  std::vector<std::uint8_t> bytes(count * 4);
  for (std::size_t i = 0; i < count; ++i) WriteLittleEndian32(bytes, i * 4, words[i]);
  return bytes;
}

ScanBlock LayOutBlock(const ScanPicture& picture, bool colour, std::uint32_t firstRow,
                      std::uint32_t rows, const ScanOptions& options, std::uint32_t address) {
  const std::uint32_t planes = colour ? 3 : 1;
  const std::uint32_t margin = options.window ? kWindowMargin : 0;
  const std::uint32_t pageWidth = picture.width;
  const std::uint32_t width = pageWidth + 2 * margin;
  const std::uint32_t lines = rows + (options.window ? 2 : 0);
  const std::uint32_t topLine = options.window ? 1 : 0;

  ScanBlock block;
  block.header.status = 1;
  block.header.colour = colour ? 1 : 0;
  block.header.width = width;
  block.header.lines = lines;
  block.header.address = address;
  if (options.window) {
    block.header.window = 1;
    // The host starts each line at column width - lastColumn and keeps lastColumn - firstColumn
    // + 1 of them: the picture sits at columns margin .. margin + pageWidth - 1.
    block.header.firstColumn = margin + 1;
    block.header.lastColumn = margin + pageWidth;
    block.header.firstLine = topLine;
    block.header.lastLine = topLine + rows - 1;
  }
  block.header.xScale = options.xScale;
  block.header.yScale = options.yScale;

  // Junk that differs from line to line, so a host that keeps the wrong part shows it.
  const std::size_t lineBytes = static_cast<std::size_t>(width) * planes;
  block.bytes.resize(lineBytes * lines);
  // Line by line: a division for every byte made the device's side of a colour block cost more
  // than the host's.
  for (std::size_t l = 0, i = 0; l < lines; ++l)
    for (const std::size_t end = i + lineBytes; i < end; ++i)
      block.bytes[i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7 + l));

  for (std::uint32_t r = 0; r < rows; ++r) {
    const std::size_t row = static_cast<std::size_t>(firstRow) + r;
    std::uint8_t* line = &block.bytes[(topLine + r) * lineBytes];
    for (std::uint32_t j = 0; j < pageWidth; ++j) {
      // The host mirrors every line: raw column margin + j becomes picture column
      // pageWidth - 1 - j.
      const std::size_t pixel = row * pageWidth + (pageWidth - 1 - j);
      const std::size_t column = margin + j;
      if (colour) {
        const std::uint8_t* bgr = &picture.colour[pixel * 3];
        line[column] = bgr[2];             // red plane
        line[width + column] = bgr[1];     // green plane
        line[2 * width + column] = bgr[0]; // blue plane
      } else {
        line[column] = picture.grey[pixel];
      }
    }
  }
  return block;
}

} // namespace tessavo::scansim
