#include "scan/PageAssembler.h"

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

struct ImageDeleter {
  void operator()(FIBITMAP* image) const { FreeImage_Unload(image); }
};
using Image = std::unique_ptr<FIBITMAP, ImageDeleter>;

class PageAssemblerTest : public ::testing::TestWithParam<bool> {
protected:
  std::unique_ptr<PageAssembler> Make() const {
    return GetParam() ? MakeIncrementalAssembler() : MakeRebuildAssembler();
  }
};

TEST_P(PageAssemblerTest, GreyLinesComeOutTopDownAndMirrored) {
  auto lines = Make();
  const std::uint8_t rows[] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_TRUE(lines->Append(rows, 2, 4, 1));
  EXPECT_EQ(lines->LineBytes(), 8u);
  Image image(lines->MakeImage());
  ASSERT_TRUE(image);
  EXPECT_EQ(FreeImage_GetBPP(image.get()), 8u);
  EXPECT_EQ(FreeImage_GetColorType(image.get()), FIC_MINISBLACK);
  EXPECT_THAT(TopRow(image.get(), 0), ElementsAre(4, 3, 2, 1));
  EXPECT_THAT(TopRow(image.get(), 1), ElementsAre(8, 7, 6, 5));
}

TEST_P(PageAssemblerTest, ColourPixelsAreMirroredWhole) {
  auto lines = Make();
  const std::uint8_t row[] = {30, 20, 10, 31, 21, 11};
  ASSERT_TRUE(lines->Append(row, 1, 2, 3));
  Image image(lines->MakeImage());
  ASSERT_TRUE(image);
  EXPECT_EQ(FreeImage_GetBPP(image.get()), 24u);
  EXPECT_THAT(TopRow(image.get(), 0), ElementsAre(31, 21, 11, 30, 20, 10));
}

TEST_P(PageAssemblerTest, NoImageWithoutLinesOrWidth) {
  auto lines = Make();
  EXPECT_EQ(lines->MakeImage(), nullptr);
  const std::uint8_t none[1] = {};
  ASSERT_TRUE(lines->Append(none, 5, 0, 1));
  EXPECT_EQ(lines->MakeImage(), nullptr);
  lines->Clear();
  ASSERT_TRUE(lines->Append(none, 0, 7, 3));
  EXPECT_EQ(lines->MakeImage(), nullptr);
}

TEST_P(PageAssemblerTest, FitsOnlyLinesOfTheSameGeometry) {
  auto lines = Make();
  EXPECT_TRUE(lines->Fits(10, 3));
  const std::uint8_t row[30] = {};
  ASSERT_TRUE(lines->Append(row, 1, 10, 3));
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
  std::mt19937 random(7);
  for (const int bytesPerPixel : {1, 3}) {
    for (const std::size_t width : {1u, 2u, 3u, 5u, 33u}) {
      auto reference = MakeRebuildAssembler();
      auto incremental = MakeIncrementalAssembler();
      std::size_t lines = 0;
      while (lines < 12000) {
        const std::size_t count = std::uniform_int_distribution<std::size_t>(1, 900)(random);
        std::vector<std::uint8_t> rows(count * width * static_cast<std::size_t>(bytesPerPixel));
        for (auto& byte : rows) byte = static_cast<std::uint8_t>(random());
        ASSERT_TRUE(reference->Append(rows.data(), count, width, bytesPerPixel));
        ASSERT_TRUE(incremental->Append(rows.data(), count, width, bytesPerPixel));
        lines += count;
        ASSERT_EQ(reference->LineBytes(), incremental->LineBytes());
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
