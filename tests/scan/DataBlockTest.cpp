// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/DataBlock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tessavo::scan {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<std::uint8_t>;

// Low byte first: 0x18000 becomes 00 80 01 00.
void PutWord(Bytes& bytes, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

// The word count decides which layout the parser sees: 13 words give the 52 bytes of the newer
// header, 11 words the 44 of the older one.
Bytes HeaderBytes(std::initializer_list<std::uint32_t> words) {
  Bytes bytes;
  for (const auto word : words) PutWord(bytes, word);
  return bytes;
}

DataHeader Header(std::uint32_t colour, std::uint32_t width, std::uint32_t lines) {
  DataHeader header;
  header.status = 1;
  header.colour = colour;
  header.lineWidth = width;
  header.lineCount = lines;
  return header;
}

// Works on its own copy of the header, so a call can wrap Header(...) directly. Nothing is checked
// here, which lets tests build windows that lie outside the block.
DataHeader Windowed(DataHeader header, std::uint32_t firstColumn, std::uint32_t lastColumn,
                    std::uint32_t firstLine, std::uint32_t lastLine) {
  header.windowFlag = 1;
  header.firstColumn = firstColumn;
  header.lastColumn = lastColumn;
  header.firstLine = firstLine;
  header.lastLine = lastLine;
  return header;
}

// Runs layout and cut the way a page needs them: the layout gives both buffer sizes, so the output
// is allocated from it before CutBlock writes. A refused layout fails the test and yields an empty
// result, because the fatal ASSERT macros cannot be used in a function that returns a value.
Bytes Cut(const DataHeader& header, std::uint32_t pageWidth, const Bytes& raw) {
  const auto laid = LayOutBlock(header, pageWidth, BytesPerPixel(header.colour));
  EXPECT_TRUE(laid.layout.has_value()) << laid.fault;
  if (!laid.layout) return {};
  EXPECT_EQ(laid.layout->rawBytes, raw.size());
  Bytes out(laid.layout->outputBytes);
  CutBlock(*laid.layout, raw, out);
  return out;
}

// The third word, 99, has no expectation of its own; the words after it must still land in the
// right fields. Scales are 16.16 fixed point: 0x18000 / 0x10000 = 98304 / 65536 = 1.5.
TEST(DataHeaderTest, NewerLayoutCarriesItsOwnScales) {
  const Bytes bytes =
      HeaderBytes({2, 1, 99, 2480, 64, 0x1000, 1, 4, 2483, 1, 64, 0x10000, 0x18000});
  ASSERT_EQ(bytes.size(), kNewHeaderBytes);
  const auto header = ParseDataHeader(bytes);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->status, 2u);
  EXPECT_EQ(header->colour, 1u);
  EXPECT_EQ(header->lineWidth, 2480u);
  EXPECT_EQ(header->lineCount, 64u);
  EXPECT_EQ(header->address, 0x1000u);
  EXPECT_EQ(header->windowFlag, 1u);
  EXPECT_EQ(header->firstColumn, 4u);
  EXPECT_EQ(header->lastColumn, 2483u);
  EXPECT_EQ(header->firstLine, 1u);
  EXPECT_EQ(header->lastLine, 64u);
  EXPECT_FLOAT_EQ(ScaleFromFixed(header->xScale), 1.0f);
  EXPECT_FLOAT_EQ(ScaleFromFixed(header->yScale), 1.5f);
}

// The 44-byte header ends before the scale words, so the parser has to supply them: 1.0 across and
// 2.0 down.
TEST(DataHeaderTest, OlderLayoutIsStretchedToTwiceItsHeight) {
  Bytes bytes = HeaderBytes({1, 0, 0, 4, 2, 0, 0, 0, 0, 0, 0});
  ASSERT_EQ(bytes.size(), kOldHeaderBytes);
  const auto header = ParseDataHeader(bytes);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->xScale, 0x10000u);
  EXPECT_EQ(header->yScale, 0x20000u);
  EXPECT_FLOAT_EQ(ScaleFromFixed(header->yScale), 2.0f);
  // The length must match a layout exactly: 45 bytes are neither 44 nor 52, and an empty input is
  // refused too.
  bytes.push_back(0);
  EXPECT_FALSE(ParseDataHeader(bytes));
  EXPECT_FALSE(ParseDataHeader({}));
}

TEST(CutBlockTest, GreyBlockIsCopiedLineByLine) {
  EXPECT_THAT(Cut(Header(0, 4, 2), 4, {1, 2, 3, 4, 5, 6, 7, 8}),
              ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
}

// A raw colour line holds its red bytes, then green, then blue. With two pixels, pixel 0 gathers
// offsets 4, 2 and 0, which gives 30, 20, 10.
TEST(CutBlockTest, ColourPlanesBecomeBlueGreenRedPixels) {
  EXPECT_THAT(Cut(Header(1, 2, 1), 2, {10, 11, 20, 21, 30, 31}),
              ElementsAre(30, 20, 10, 31, 21, 11));
}

// Both line bounds are kept, so 3..5 is three lines. At 4 bytes a line they start at byte 3 x 4 =
// 12 and end at 23; columns 1..4 span the full width, so nothing is cut sideways.
TEST(CutBlockTest, WindowOfLinesThreeToFiveStartsAtRawLineThree) {
  Bytes raw(4 * 10);
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i);
  const DataHeader header = Windowed(Header(0, 4, 10), 1, 4, 3, 5);
  EXPECT_EQ(LinesToKeep(header), 3u);
  EXPECT_THAT(Cut(header, 4, raw), ElementsAre(12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23));
}

// Columns are counted from the end of the raw line, so the cut starts at W - lastColumn = 130 -
// 109 = 21 and takes raw columns 21 to 120. Starting at column 10 would give the same width but
// the wrong pixels.
TEST(CutBlockTest, WindowOfColumnsTenTo109KeepsAHundredColumnsFromWMinus109) {
  constexpr std::uint32_t kWidth = 130;
  const DataHeader header = Windowed(Header(1, kWidth, 2), 10, 109, 0, 1);
  EXPECT_EQ(FirstPageWidth(header), 100u);
  Bytes raw(kWidth * 3 * 2);
  // Multiplying by 7 makes bytes one or two planes apart differ (130 x 7 and 260 x 7 are not
  // multiples of 256), so a mixed-up plane shows.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes out = Cut(header, 100, raw);
  ASSERT_EQ(out.size(), 100u * 3 * 2);
  for (std::size_t line = 0; line < 2; ++line) {
    for (std::size_t x = 0; x < 100; ++x) {
      const std::size_t red = line * kWidth * 3 + (kWidth - 109) + x;
      const std::uint8_t* pixel = &out[(line * 100 + x) * 3];
      ASSERT_THAT((Bytes{pixel[0], pixel[1], pixel[2]}),
                  ElementsAre(raw[red + 2 * kWidth], raw[red + kWidth], raw[red]))
          << "line " << line << " column " << x;
    }
  }
}

// The page width comes from the caller, not from this block: of five pixels per line the first
// three are kept and the last two dropped, so 10 raw bytes give 6.
TEST(CutBlockTest, WiderLaterBlockIsCutToThePageWidth) {
  EXPECT_THAT(Cut(Header(0, 5, 2), 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
              ElementsAre(1, 2, 3, 6, 7, 8));
}

// Below 5000 lines the hint is a flat 5000; from 5000 on it is 25 times the count, so it jumps
// from 5000 to 125000 there. A product too big for a signed 32-bit int stops at 0x7FFFFFFF instead
// of wrapping.
TEST(LengthHintTest, SetsFiveThousandOrTwentyFiveLinesPerLine) {
  EXPECT_EQ(LengthHintFor(1), 5000);
  EXPECT_EQ(LengthHintFor(4999), 5000);
  EXPECT_EQ(LengthHintFor(5000), 125000);
  EXPECT_EQ(LengthHintFor(6000), 150000);
  EXPECT_EQ(LengthHintFor(0xFFFFFFFFu), 0x7FFFFFFF);
}

// The first new day itself counts as new, and text after the date is ignored. A text too short to
// hold a full date counts as old.
TEST(FirmwareDateTest, NewerFromTwentiethOfMay2014) {
  EXPECT_TRUE(IsNewFirmwareDate("2014/05/20"));
  EXPECT_TRUE(IsNewFirmwareDate("2014/05/20 V1.3"));
  EXPECT_TRUE(IsNewFirmwareDate("2015/01/01"));
  EXPECT_FALSE(IsNewFirmwareDate("2014/05/19"));
  EXPECT_FALSE(IsNewFirmwareDate("2014/05"));
  EXPECT_FALSE(IsNewFirmwareDate(""));
}

TEST(CheckBlockTest, AcceptsWindowsInsideTheBlock) {
  EXPECT_FALSE(CheckBlock(Header(1, 2480, 64)));
  EXPECT_FALSE(CheckBlock(Windowed(Header(0, 10, 4), 1, 10, 0, 3)));
  EXPECT_FALSE(CheckBlock(Windowed(Header(0, 10, 4), 5, 5, 2, 2)));
}

// Windows that are reversed or share no pixel with the block are refused, with the bounds traced
// as received. Size is judged without 32-bit wraparound, and a line that is too wide is refused
// even with no lines: 4294967295 x 0 is zero, yet it must not pass.
TEST(CheckBlockTest, RefusesWindowsOutsideTheBlockAndOversizedBlocks) {
  struct Case {
    DataHeader header;
    const char* trace;
  };
  const Case cases[] = {
      {Windowed(Header(0, 10, 4), 6, 5, 0, 3),
       "Get Data:Window outside block (columns 6..5 of 10, lines 0..3 of 4)\r\n"},
      {Windowed(Header(0, 10, 4), 1, 10, 3, 2),
       "Get Data:Window outside block (columns 1..10 of 10, lines 3..2 of 4)\r\n"},
      // Nothing of the window inside the block: nothing to clamp it to.
      {Windowed(Header(0, 10, 4), 11, 12, 0, 3),
       "Get Data:Window outside block (columns 11..12 of 10, lines 0..3 of 4)\r\n"},
      {Windowed(Header(0, 10, 4), 0, 0, 0, 3),
       "Get Data:Window outside block (columns 0..0 of 10, lines 0..3 of 4)\r\n"},
      {Windowed(Header(0, 10, 4), 1, 10, 4, 5),
       "Get Data:Window outside block (columns 1..10 of 10, lines 4..5 of 4)\r\n"},
      {Windowed(Header(0, 0, 4), 0, 0, 0, 3),
       "Get Data:Window outside block (columns 0..0 of 0, lines 0..3 of 4)\r\n"},
      {Windowed(Header(0, 10, 0), 1, 10, 0, 0xFFFFFFFFu),
       "Get Data:Window outside block (columns 1..10 of 10, lines 0..4294967295 of 0)\r\n"},
      // W x N wraps around in 32 bits: 65536 x 65536 is 0.
      {Header(0, 65536, 65536), "Get Data:Block too large (65536 x 65536 x 1)\r\n"},
      {Header(1, 0x10000000, 1), "Get Data:Block too large (268435456 x 1 x 3)\r\n"},
      {Header(1, 0xFFFFFFFFu, 0), "Get Data:Block too large (4294967295 x 0 x 3)\r\n"},
  };
  for (const auto& c : cases) {
    const auto fault = CheckBlock(c.header);
    ASSERT_TRUE(fault) << c.trace;
    EXPECT_EQ(*fault, c.trace);
  }
}

// Firmware that counts a window's columns from 0 or its last line one past the block: the window
// is cut to the block and traced, so the page still appears.
TEST(ClampWindowTest, WindowsReachingPastTheBlockAreCutToIt) {
  // The four bounds are those expected after clamping.
  struct Case {
    DataHeader header;
    std::uint32_t firstColumn, lastColumn, firstLine, lastLine;
    const char* trace; // null: left as it was
  };
  const Case cases[] = {
      {Windowed(Header(0, 10, 4), 0, 9, 0, 3), 1, 9, 0, 3,
       "Get Data:Window clamped to block (columns 0..9 to 1..9, lines 0..3 to 0..3)\r\n"},
      {Windowed(Header(0, 10, 4), 1, 10, 0, 4), 1, 10, 0, 3,
       "Get Data:Window clamped to block (columns 1..10 to 1..10, lines 0..4 to 0..3)\r\n"},
      {Windowed(Header(1, 10, 4), 0, 11, 2, 0xFFFFFFFFu), 1, 10, 2, 3,
       "Get Data:Window clamped to block (columns 0..11 to 1..10, lines 2..4294967295 to "
       "2..3)\r\n"},
      {Windowed(Header(0, 10, 4), 1, 10, 0, 3), 1, 10, 0, 3, nullptr},
      {Header(0, 10, 4), 0, 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    DataHeader header = c.header;
    // The check must accept these windows first: it refuses those with nothing inside the block,
    // so the clamp is left with bounds that overlap it.
    ASSERT_FALSE(CheckBlock(header)) << c.trace;
    const auto trace = ClampWindow(header);
    if (c.trace == nullptr) {
      EXPECT_FALSE(trace);
    } else {
      ASSERT_TRUE(trace) << c.trace;
      EXPECT_EQ(*trace, c.trace);
    }
    EXPECT_EQ(header.firstColumn, c.firstColumn) << c.trace;
    EXPECT_EQ(header.lastColumn, c.lastColumn) << c.trace;
    EXPECT_EQ(header.firstLine, c.firstLine) << c.trace;
    EXPECT_EQ(header.lastLine, c.lastLine) << c.trace;
  }
}

// Checks that clamped bounds feed the later steps: page width, line count and cut must all agree
// with the corrected window, or the cut would read outside the raw bytes.
TEST(ClampWindowTest, ClampedWindowCutsOnlyPixelsOfTheBlock) {
  // Grey, W = 4, N = 2; columns 0..4 and lines 0..2 reach one past the block on each side.
  DataHeader header = Windowed(Header(0, 4, 2), 0, 4, 0, 2);
  ASSERT_FALSE(CheckBlock(header));
  ASSERT_TRUE(ClampWindow(header));
  EXPECT_EQ(FirstPageWidth(header), 4u);
  EXPECT_EQ(LinesToKeep(header), 2u);
  EXPECT_THAT(Cut(header, 4, {1, 2, 3, 4, 5, 6, 7, 8}), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
  // First column 0 only: the window loses its far-end column, W - 1 pixels from raw column 1.
  header = Windowed(Header(0, 4, 2), 0, 3, 1, 1);
  ASSERT_TRUE(ClampWindow(header));
  EXPECT_THAT(Cut(header, FirstPageWidth(header), {1, 2, 3, 4, 5, 6, 7, 8}), ElementsAre(6, 7, 8));
}

// What counts is the room from the window's start to the end of the raw line. Columns ending at
// 120 of 200 start at 80 and leave 120 pixels, too few for a page of 150.
TEST(LayOutBlockTest, RefusesALaterBlockNarrowerThanThePage) {
  auto laid = LayOutBlock(Header(0, 99, 4), 100, 1);
  EXPECT_FALSE(laid.layout);
  EXPECT_EQ(laid.fault,
            "Get Data:Block narrower than page (99 columns from 0, page width 100)\r\n");
  // A window whose lines hold fewer page-width pixels from its start than the page needs.
  laid = LayOutBlock(Windowed(Header(1, 200, 4), 21, 120, 0, 3), 150, 3);
  EXPECT_FALSE(laid.layout);
  EXPECT_EQ(laid.fault,
            "Get Data:Block narrower than page (200 columns from 80, page width 150)\r\n");
  // Ending at column 150 the start is 50 and exactly 150 pixels remain, so it fits, although the
  // window itself is just 130 columns wide. The start offset counts pixels within a plane, so it
  // is not multiplied by 3.
  laid = LayOutBlock(Windowed(Header(1, 200, 4), 21, 150, 0, 3), 150, 3);
  ASSERT_TRUE(laid.layout);
  EXPECT_EQ(laid.layout->startOffset, 50u);
  EXPECT_EQ(laid.layout->rawBytes, 200u * 4 * 3);
  EXPECT_EQ(laid.layout->outputBytes, 150u * 4 * 3);
}

// Zero is the answer for an unknown colour code, so callers must test for it before using it as a
// factor.
TEST(BytesPerPixelTest, GreyColourOrUnknown) {
  EXPECT_EQ(BytesPerPixel(0), 1);
  EXPECT_EQ(BytesPerPixel(1), 3);
  EXPECT_EQ(BytesPerPixel(2), 0);
}

} // namespace
} // namespace tessavo::scan
