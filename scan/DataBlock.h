// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Decoding of the scanner's data blocks, as small pure functions over bytes. The scanner
// describes the lines it holds in a header; the lines themselves lie in its memory, a colour
// line as three planes (red, green, blue) of W bytes. The page keeps each line as interleaved
// pixels (blue, green, red) or grey bytes.
namespace tessavo::scan {

// Header sizes: scanners with firmware older than 2014/05/20 send 44 bytes, newer ones 52.
inline constexpr std::size_t kOldHeaderBytes = 44;
inline constexpr std::size_t kNewHeaderBytes = 52;

// 16.16 fixed point 1.0 and 2.0: the scales an older scanner's page is stretched by.
inline constexpr std::uint32_t kFixedOne = 0x10000;
inline constexpr std::uint32_t kFixedTwo = 0x20000;

// Header status values.
inline constexpr std::uint32_t kStatusNoData = 0;
inline constexpr std::uint32_t kStatusOverspeed = 2;

// Largest block of raw pixel bytes accepted from the scanner (a line buffer of 64 lines of an
// A4 colour page is under 0.5 MiB). Bigger claims are refused as a device fault.
inline constexpr std::uint64_t kMaxBlockBytes = std::uint64_t{256} << 20;

// The data block header, one field per little-endian 32-bit word.
struct DataHeader {
  std::uint32_t status = 0;      // 0 no data, 2 data after overspeed, else data
  std::uint32_t colour = 0;      // 0 grey, 1 colour (planar), else unknown
  std::uint32_t unused = 0;      // word 2, not read
  std::uint32_t lineWidth = 0;   // W, pixels per line in device memory
  std::uint32_t lineCount = 0;   // N, lines in the block
  std::uint32_t address = 0;     // device memory address of the block
  std::uint32_t windowFlag = 0;  // non-zero: the window below says what to keep
  std::uint32_t firstColumn = 0; // window columns, counted from the line's far end
  std::uint32_t lastColumn = 0;
  std::uint32_t firstLine = 0; // window lines
  std::uint32_t lastLine = 0;
  std::uint32_t xScale = kFixedOne; // 16.16 fixed point
  std::uint32_t yScale = kFixedOne;
};

// Decodes a 52-byte header, or a 44-byte one whose scales become 1.0 and 2.0. Any other size
// gives nothing.
std::optional<DataHeader> ParseDataHeader(std::span<const std::uint8_t> bytes);

// Bytes per pixel for the colour word: 1 grey, 3 colour, 0 for an unknown value.
int BytesPerPixel(std::uint32_t colour);

// A 16.16 fixed-point scale as a float (65536 = 1.0).
float ScaleFromFixed(std::uint32_t fixed);

// Lines the block contributes: the window's lines, else all N.
std::uint32_t LinesToKeep(const DataHeader& header);

// Page width that the first block of a scan fixes: the window's width, else W.
std::uint32_t FirstPageWidth(const DataHeader& header);

// Length hint set with the page width: 5000 below 5000 lines kept, else 25 lines per line kept
// (saturated to the signed 32-bit range; only its being non-zero is ever used).
std::int32_t LengthHintFor(std::uint32_t linesKept);

// Why a block cannot be used at all: a trace line (ending "\r\n") naming the fault, or nothing.
// Refuses a window with its first column or line after its last, a window with nothing inside
// the block (window columns run 1..W, counted from the line's far end; window lines 0..N-1), and
// sizes beyond kMaxBlockBytes. Checked before the block fixes any geometry, so a faulty header
// never becomes the page's width.
std::optional<std::string> CheckBlock(const DataHeader& header);

// Cuts a window that passed CheckBlock but reaches past the block (first column 0, last column
// beyond W, last line N or beyond) down to the block. Returns a trace line (ending "\r\n")
// naming the old and new window when it changed anything.
std::optional<std::string> ClampWindow(DataHeader& header);

// Where the kept part of a block lies and how large everything is, all checked to fit.
struct BlockLayout {
  std::uint32_t lineWidth = 0; // W
  std::uint32_t pageWidth = 0; // pixels copied per line
  std::uint32_t linesKept = 0; // L
  int bytesPerPixel = 0;       // F
  std::size_t rawBytes = 0;    // W x N x F, read from device memory
  std::size_t outputBytes = 0; // page width x L x F, appended to the page
  std::size_t startOffset = 0; // first raw byte copied
};

// Lays out a block that passed CheckBlock for a page whose width is `pageWidth`. Refuses with a
// trace line (ending "\r\n") a block whose lines hold fewer than `pageWidth` pixels from the
// window's start; `bytesPerPixel` must be 1 or 3.
struct LayoutResult {
  std::optional<BlockLayout> layout;
  std::string fault;
};
LayoutResult LayOutBlock(const DataHeader& header, std::uint32_t pageWidth, int bytesPerPixel);

// Copies the kept lines of `raw` (layout.rawBytes) into `out` (layout.outputBytes): grey bytes
// as they stand, colour planes interleaved to blue, green, red per pixel. Rows come out packed,
// in the order of the block.
void CutBlock(const BlockLayout& layout, std::span<const std::uint8_t> raw,
              std::span<std::uint8_t> out);

// Whether one fetch lost lines for good. The scanner moves on to its next block once it has
// handed out a header, so the lines of a block that did not reach the page never come again:
// lost when the header request was sent (`headerAsked`) but failed (`headerStatus` nothing: its
// answer may have been lost after the scanner handed the header out), or when the header
// announced data (status not 0) and `fetchResult` (as FetchDataBlock returns it) is not 1: the
// block was refused, its memory read failed or the page had no room.
bool BlockLost(bool headerAsked, std::optional<std::uint32_t> headerStatus, int fetchResult);

// True for a firmware date text that is "2014/05/20" or later: its first 10 characters compared
// by character code.
bool IsNewFirmwareDate(std::string_view text);

} // namespace tessavo::scan
