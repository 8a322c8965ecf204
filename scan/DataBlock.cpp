// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/DataBlock.h"

#include "base/ByteOrder.h"
#include "base/Format.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <limits>

namespace tessavo::scan {
namespace {

std::uint32_t WordAt(std::span<const std::uint8_t> bytes, std::size_t index) {
  return ReadLittleEndian32(bytes, index * 4);
}

} // namespace

std::optional<DataHeader> ParseDataHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kOldHeaderBytes && bytes.size() != kNewHeaderBytes) return std::nullopt;
  DataHeader header;
  header.status = WordAt(bytes, 0);
  header.colour = WordAt(bytes, 1);
  header.unused = WordAt(bytes, 2);
  header.lineWidth = WordAt(bytes, 3);
  header.lineCount = WordAt(bytes, 4);
  header.address = WordAt(bytes, 5);
  header.windowFlag = WordAt(bytes, 6);
  header.firstColumn = WordAt(bytes, 7);
  header.lastColumn = WordAt(bytes, 8);
  header.firstLine = WordAt(bytes, 9);
  header.lastLine = WordAt(bytes, 10);
  if (bytes.size() == kNewHeaderBytes) {
    header.xScale = WordAt(bytes, 11);
    header.yScale = WordAt(bytes, 12);
  } else {
    header.xScale = kFixedOne;
    header.yScale = kFixedTwo;
  }
  return header;
}

int BytesPerPixel(std::uint32_t colour) {
  if (colour == 0) return 1;
  if (colour == 1) return 3;
  return 0;
}

float ScaleFromFixed(std::uint32_t fixed) {
  return static_cast<float>(fixed) / 65536.0f;
}

std::uint32_t LinesToKeep(const DataHeader& header) {
  if (header.windowFlag == 0) return header.lineCount;
  return header.lastLine - header.firstLine + 1;
}

std::uint32_t FirstPageWidth(const DataHeader& header) {
  if (header.windowFlag == 0) return header.lineWidth;
  return header.lastColumn - header.firstColumn + 1;
}

std::int32_t LengthHintFor(std::uint32_t linesKept) {
  if (linesKept < 5000) return 5000;
  const std::uint64_t hint = std::uint64_t{25} * linesKept;
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(hint > kMax ? kMax : hint);
}

namespace {

// The window cut down to the block: columns 1..W, lines 0..N-1. Empty (first after last) when
// nothing of the window lies inside the block.
struct Window {
  std::uint32_t firstColumn, lastColumn, firstLine, lastLine;
  bool Empty() const { return firstColumn > lastColumn || firstLine > lastLine; }
};

Window WindowInsideBlock(const DataHeader& header) {
  Window window{std::max<std::uint32_t>(header.firstColumn, 1),
                std::min(header.lastColumn, header.lineWidth), header.firstLine,
                std::min(header.lastLine, header.lineCount - 1)};
  // Without lines or columns no window can lie inside.
  if (header.lineCount == 0 || header.lineWidth == 0) window.firstColumn = window.lastColumn + 1;
  return window;
}

} // namespace

std::optional<std::string> CheckBlock(const DataHeader& header) {
  // An unknown colour word is reported later, by its own trace; size it as grey here.
  const std::uint64_t factor = header.colour == 1 ? 3 : 1;
  const std::uint64_t lineBytes = std::uint64_t{header.lineWidth} * factor;
  if (lineBytes > kMaxBlockBytes || lineBytes * header.lineCount > kMaxBlockBytes) {
    return Format("Get Data:Block too large (%" PRIu32 " x %" PRIu32 " x %d)\r\n", header.lineWidth,
                  header.lineCount, static_cast<int>(factor));
  }
  if (header.windowFlag == 0) return std::nullopt;
  // A window reaching past the block is cut to it (ClampWindow); one turned inside out, or with
  // nothing inside the block, names no lines to keep.
  if (header.firstColumn <= header.lastColumn && header.firstLine <= header.lastLine &&
      !WindowInsideBlock(header).Empty())
    return std::nullopt;
  return Format("Get Data:Window outside block (columns %" PRIu32 "..%" PRIu32 " of %" PRIu32
                ", lines %" PRIu32 "..%" PRIu32 " of %" PRIu32 ")\r\n",
                header.firstColumn, header.lastColumn, header.lineWidth, header.firstLine,
                header.lastLine, header.lineCount);
}

std::optional<std::string> ClampWindow(DataHeader& header) {
  if (header.windowFlag == 0) return std::nullopt;
  const Window inside = WindowInsideBlock(header);
  if (inside.Empty()) return std::nullopt;
  if (inside.firstColumn == header.firstColumn && inside.lastColumn == header.lastColumn &&
      inside.lastLine == header.lastLine)
    return std::nullopt;
  std::string trace =
      Format("Get Data:Window clamped to block (columns %" PRIu32 "..%" PRIu32 " to %" PRIu32
             "..%" PRIu32 ", lines %" PRIu32 "..%" PRIu32 " to %" PRIu32 "..%" PRIu32 ")\r\n",
             header.firstColumn, header.lastColumn, inside.firstColumn, inside.lastColumn,
             header.firstLine, header.lastLine, inside.firstLine, inside.lastLine);
  header.firstColumn = inside.firstColumn;
  header.lastColumn = inside.lastColumn;
  header.lastLine = inside.lastLine;
  return trace;
}

LayoutResult LayOutBlock(const DataHeader& header, std::uint32_t pageWidth, int bytesPerPixel) {
  BlockLayout layout;
  layout.lineWidth = header.lineWidth;
  layout.pageWidth = pageWidth;
  layout.linesKept = LinesToKeep(header);
  layout.bytesPerPixel = bytesPerPixel;
  const std::size_t factor = static_cast<std::size_t>(bytesPerPixel);
  const std::size_t width = header.lineWidth;
  // Where the copy starts within a line, counted in pixels (in bytes of one plane for colour).
  std::size_t columnOffset = 0;
  std::size_t lineOffset = 0;
  if (header.windowFlag != 0) {
    columnOffset = width - header.lastColumn;
    lineOffset = width * header.firstLine * factor;
  }
  // Later blocks keep the first block's width; each must still hold that many pixels per line.
  if (columnOffset + pageWidth > width) {
    return {std::nullopt,
            Format("Get Data:Block narrower than page (%" PRIu32 " columns from %zu, page width "
                   "%" PRIu32 ")\r\n",
                   header.lineWidth, columnOffset, pageWidth)};
  }
  // CheckBlock has bounded W x N x F, and the page width and kept lines lie within W and N.
  layout.rawBytes = width * header.lineCount * factor;
  layout.outputBytes = std::size_t{pageWidth} * layout.linesKept * factor;
  layout.startOffset = lineOffset + columnOffset;
  return {layout, {}};
}

void CutBlock(const BlockLayout& layout, std::span<const std::uint8_t> raw,
              std::span<std::uint8_t> out) {
  const std::size_t width = layout.lineWidth;
  const std::size_t pageWidth = layout.pageWidth;
  const std::uint8_t* source = raw.data() + layout.startOffset;
  std::uint8_t* target = out.data();
  if (layout.bytesPerPixel == 1) {
    for (std::uint32_t line = 0; line < layout.linesKept; ++line) {
      std::memcpy(target, source, pageWidth);
      target += pageWidth;
      source += width;
    }
    return;
  }
  for (std::uint32_t line = 0; line < layout.linesKept; ++line) {
    const std::uint8_t* red = source;
    const std::uint8_t* green = source + width;
    const std::uint8_t* blue = source + 2 * width;
    for (std::size_t column = 0; column < pageWidth; ++column) {
      *target++ = blue[column];
      *target++ = green[column];
      *target++ = red[column];
    }
    source += 3 * width;
  }
}

bool BlockLost(bool headerAsked, std::optional<std::uint32_t> headerStatus, int fetchResult) {
  if (!headerAsked) return false;
  if (!headerStatus) return true;
  return *headerStatus != kStatusNoData && fetchResult != 1;
}

bool IsNewFirmwareDate(std::string_view text) {
  return text.substr(0, 10).compare("2014/05/20") >= 0;
}

} // namespace tessavo::scan
