// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/PageAssembler.h"

#include "page/PageBitmap.h"

#include "tests/scan/PageImageCompare.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace tessavo::scan {
namespace {

using test::SameImage;
using test::TopRow;
using ::testing::ElementsAre;

// A page picture held while its bitmap is looked into.
struct Image {
  explicit Image(page::PagePicture made) : picture(std::move(made)) {}
  FIBITMAP* get() const { return page::BitmapOf(picture); }
  explicit operator bool() const { return get() != nullptr; }
  page::PagePicture picture;
};

// A whole block of `lines` lines of `width` pixels with no window, and its raw bytes holding
// `pixels` (packed rows: grey bytes, or blue, green, red) as the scanner's memory does.
struct Block {
  BlockLayout layout;
  std::vector<std::uint8_t> raw;
};

// Builds raw bytes from finished pixels, the reverse of what the cut does. Page width equals line
// width and all lines are kept, so raw and output sizes are equal.
Block MakeBlock(const std::vector<std::uint8_t>& pixels, std::size_t lines, std::size_t width,
                int bytesPerPixel) {
  Block block;
  block.layout.lineWidth = static_cast<std::uint32_t>(width);
  block.layout.pageWidth = static_cast<std::uint32_t>(width);
  block.layout.linesKept = static_cast<std::uint32_t>(lines);
  block.layout.bytesPerPixel = bytesPerPixel;
  block.layout.rawBytes = pixels.size();
  block.layout.outputBytes = pixels.size();
  block.raw = pixels;
  // Spreads packed pixels over three planes per line. At width 2 the pixels 30, 20, 10 and 31, 21,
  // 11 become 10, 11, 20, 21, 30, 31. Grey needs no reordering and keeps the plain copy.
  if (bytesPerPixel == 3) {
    for (std::size_t line = 0; line < lines; ++line) {
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t* pixel = &pixels[(line * width + x) * 3];
        std::uint8_t* planes = &block.raw[line * width * 3 + x];
        planes[0] = pixel[2];         // red
        planes[width] = pixel[1];     // green
        planes[2 * width] = pixel[0]; // blue
      }
    }
  }
  return block;
}

bool Append(PageAssembler& lines, const std::vector<std::uint8_t>& pixels, std::size_t count,
            std::size_t width, int bytesPerPixel) {
  const Block block = MakeBlock(pixels, count, width, bytesPerPixel);
  return lines.Append(block.layout, block.raw);
}

// The parameter picks the assembler: true is the incremental one, false the rebuilding one.
class PageAssemblerTest : public ::testing::TestWithParam<bool> {
protected:
  std::unique_ptr<PageAssembler> Make() const {
    return GetParam() ? MakeIncrementalAssembler() : MakeRebuildAssembler();
  }
};

// The first line appended becomes the top row, and each row is reversed left to right: 1, 2, 3, 4
// comes out as 4, 3, 2, 1.
TEST_P(PageAssemblerTest, GreyLinesComeOutTopDownAndMirrored) {
  auto lines = Make();
  ASSERT_TRUE(Append(*lines, {1, 2, 3, 4, 5, 6, 7, 8}, 2, 4, 1));
  EXPECT_EQ(lines->LineBytes(), 8u);
  Image image(lines->MakeImage());
  ASSERT_TRUE(image);
  EXPECT_EQ(FreeImage_GetBPP(image.get()), 8u);
  EXPECT_EQ(FreeImage_GetColorType(image.get()), FIC_MINISBLACK);
  EXPECT_THAT(TopRow(image.get(), 0), ElementsAre(4, 3, 2, 1));
  EXPECT_THAT(TopRow(image.get(), 1), ElementsAre(8, 7, 6, 5));
}

// Mirroring swaps whole pixels; the blue, green, red order inside a pixel must survive.
TEST_P(PageAssemblerTest, ColourPixelsAreMirroredWhole) {
  auto lines = Make();
  ASSERT_TRUE(Append(*lines, {30, 20, 10, 31, 21, 11}, 1, 2, 3));
  Image image(lines->MakeImage());
  ASSERT_TRUE(image);
  EXPECT_EQ(FreeImage_GetBPP(image.get()), 24u);
  EXPECT_THAT(TopRow(image.get(), 0), ElementsAre(31, 21, 11, 30, 20, 10));
}

TEST_P(PageAssemblerTest, NoImageWithoutLinesOrWidth) {
  auto lines = Make();
  EXPECT_EQ(page::BitmapOf(lines->MakeImage()), nullptr);
  ASSERT_TRUE(Append(*lines, {}, 5, 0, 1));
  EXPECT_EQ(page::BitmapOf(lines->MakeImage()), nullptr);
  lines->Clear();
  ASSERT_TRUE(Append(*lines, {}, 0, 7, 3));
  EXPECT_EQ(page::BitmapOf(lines->MakeImage()), nullptr);
}

// An empty assembler takes any geometry, the first block fixes it, and Clear frees it again. Both
// width and depth have to match.
TEST_P(PageAssemblerTest, FitsOnlyLinesOfTheSameGeometry) {
  auto lines = Make();
  EXPECT_TRUE(lines->Fits(10, 3));
  ASSERT_TRUE(Append(*lines, std::vector<std::uint8_t>(30), 1, 10, 3));
  EXPECT_TRUE(lines->Fits(10, 3));
  EXPECT_FALSE(lines->Fits(9, 3));
  EXPECT_FALSE(lines->Fits(10, 1));
  lines->Clear();
  EXPECT_TRUE(lines->Fits(9, 1));
  EXPECT_EQ(lines->LineBytes(), 0u);
}

std::string AssemblyName(const ::testing::TestParamInfo<bool>& param) {
  return param.param ? "Incremental" : "Rebuild";
}
INSTANTIATE_TEST_SUITE_P(BothWays, PageAssemblerTest, ::testing::Values(false, true), AssemblyName);

// The incremental page must equal the rebuilt one after every block, also across its growth
// beyond the first room of 5000 rows and for widths of every padding.
TEST(IncrementalAssemblyTest, EqualsTheRebuildAfterEveryBlock) {
  // A fixed seed repeats the same block sizes and bytes on each run, so a failure can be
  // reproduced.
  std::mt19937 random(7);
  for (const int bytesPerPixel : {1, 3}) {
    // Rows are padded to 4 bytes. Grey widths 1, 2 and 3 leave 3, 2 and 1 bytes of padding, and
    // colour widths 1, 2 and 3 leave 1, 2 and 3.
    for (const std::size_t width : {1u, 2u, 3u, 5u, 33u}) {
      auto reference = MakeRebuildAssembler();
      auto incremental = MakeIncrementalAssembler();
      std::size_t lines = 0;
      while (lines < 12000) {
        const std::size_t count = std::uniform_int_distribution<std::size_t>(1, 900)(random);
        std::vector<std::uint8_t> rows(count * width * static_cast<std::size_t>(bytesPerPixel));
        for (auto& byte : rows) byte = static_cast<std::uint8_t>(random());
        ASSERT_TRUE(Append(*reference, rows, count, width, bytesPerPixel));
        ASSERT_TRUE(Append(*incremental, rows, count, width, bytesPerPixel));
        lines += count;
        ASSERT_EQ(reference->LineBytes(), incremental->LineBytes());
        // Both images are made after each block, so the incremental page has to stay right while
        // it is still growing, not just at the end.
        Image expected(reference->MakeImage());
        Image actual(incremental->MakeImage());
        ASSERT_TRUE(SameImage(expected.get(), actual.get()))
            << "width " << width << " x " << bytesPerPixel << " after " << lines << " lines";
      }
    }
  }
}

} // namespace
} // namespace tessavo::scan
