// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PagePicture.h"
#include "scan/DataBlock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// Keeps the lines received during one scan and makes the page picture from them: the first line
// received is the top row, every row mirrored (its first pixel is the rightmost), rows bottom-up
// and padded to 32 bits as the page picture keeps them.
namespace tessavo::scan {

class PageAssembler {
public:
  virtual ~PageAssembler() = default;

  // Forgets every line (a new scan, or the controller ends). Pictures made from the lines stay
  // as they are.
  virtual void Clear() = 0;

  // True when lines of `width` pixels of `bytesPerPixel` bytes can join the lines held: none
  // are held, or they have the same width and pixel size.
  virtual bool Fits(std::size_t width, int bytesPerPixel) const = 0;

  // Appends the lines that `layout` keeps of the raw block `raw` (layout.rawBytes, as the
  // scanner's memory holds it); they must fit (above). False, with the lines held unchanged,
  // when there is no room for more.
  virtual bool Append(const BlockLayout& layout, std::span<const std::uint8_t> raw) = 0;

  // Bytes of line data held (as packed rows).
  virtual std::size_t LineBytes() const = 0;

  // A page picture of every line held, or none when it cannot be made (no lines, zero width, no
  // memory). It has no resolution set. It may show the assembler's own memory, which lines
  // appended later never touch and which lives as long as the picture.
  virtual page::PagePicture MakeImage() = 0;
};

// The plain way: one packed line buffer (rows as CutBlock makes them), and a page picture rebuilt
// from all of it, flipped top to bottom and left to right, for every block. Its cost grows with the
// page; it is the reference the incremental way is checked against.
std::unique_ptr<PageAssembler> MakeRebuildAssembler();

// The incremental way: every new line is cut from the block mirrored, straight into a bitmap
// that grows in large steps, and the page picture is a view of its filled rows, so one block costs
// the same at the top and at the bottom of a page. Gives exactly the rebuild's pixels.
std::unique_ptr<PageAssembler> MakeIncrementalAssembler();

} // namespace tessavo::scan
