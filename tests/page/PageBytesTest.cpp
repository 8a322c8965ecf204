// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/PageBytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tessavo::page {
namespace {

PagePicture Picture(int width, int height, int bitsPerPixel) {
  const int pitch = (width * bitsPerPixel / 8 + 3) / 4 * 4;
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height));
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
  PagePicture picture = PagePicture::CopyOfRows(rows.data(), width, height, pitch, bitsPerPixel);
  picture.SetDotsPerMetre(11811, 11811); // 300 dpi
  return picture;
}

bool SamePixels(const PagePicture& a, const PagePicture& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel())
    return false;
  const std::size_t row = static_cast<std::size_t>(a.Width() * a.BitsPerPixel() / 8);
  for (int y = 0; y < a.Height(); ++y)
    if (std::memcmp(a.Bits() + y * a.Pitch(), b.Bits() + y * b.Pitch(), row) != 0) return false;
  return true;
}

TEST(PageBytes, GivesThePageBackExactly) {
  for (const int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    PagePicture picture = Picture(37, 23, bits); // rows padded
    picture.SetPendingScale(1.0f, 1.25f);
    const std::string bytes = EncodePage(picture);
    const PagePicture back = DecodePage(bytes);
    ASSERT_FALSE(back.Empty());
    EXPECT_TRUE(SamePixels(picture, back));
    EXPECT_EQ(back.DotsPerInch(), 300);
    EXPECT_FLOAT_EQ(back.XScale(), 1.0f);
    EXPECT_FLOAT_EQ(back.YScale(), 1.25f);
  }
  EXPECT_EQ(EncodePage(PagePicture()), "");
}

TEST(PageBytes, RefusesWhatIsNoPageOfOurs) {
  const std::string good = EncodePage(Picture(16, 16, 24));
  std::string huge = good;
  huge[8 + 8 + 16] = '\x7f'; // the PNG's width: over two thousand million pixels
  std::string otherMagic = good;
  otherMagic[0] = 'X';
  for (const std::string& bytes :
       {std::string(), std::string("TSVPAGE1"), good.substr(0, good.size() / 2), huge,
        otherMagic, std::string("TSVPAGE1") + std::string(8, '\0') + "not a png at all, no"})
    EXPECT_TRUE(DecodePage(bytes).Empty()) << bytes.size();
}

} // namespace
} // namespace tessavo::page
