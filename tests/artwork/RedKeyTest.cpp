// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/render/RedKey.h"

#include <gtest/gtest.h>

#include <iterator>

namespace tessavo::artwork {
namespace {

constexpr QRgb kMatte = 0xFFEEF1F5;

// Channels are blended and rounded to nearest. Half black has alpha 128, so the matte's red 238
// becomes 238 * 127 / 255 = 118.5, rounded to 119 or 0x77.
TEST(RedKey, TransparencyBecomesTheKeyAndOnlyTransparencyDoes) {
  const struct {
    const char* what;
    QRgb in; // straight alpha
    QRgb out;
  } cases[] = {
      {"transparent black", 0x00000000, kKeyRed},
      {"transparent white", 0x00FFFFFF, kKeyRed},
      {"opaque pure red stays visible", 0xFFFF0000, kAlmostRed},
      {"opaque almost red", 0xFFFE0000, kAlmostRed},
      {"opaque teal", 0xFF0E7C86, 0xFF0E7C86},
      {"half black over the matte", 0x80000000, 0xFF77787A},
      {"faint red over the matte", 0x01FF0000, 0xFFEEF0F4},
      {"nearly opaque red over the matte", 0xFEFF0000, 0xFFFF0101},
  };
  // One column for each case, so the column number is also the index into the table.
  QImage picture(static_cast<int>(std::size(cases)), 1, QImage::Format_ARGB32);
  for (int x = 0; x < picture.width(); ++x) picture.setPixel(x, 0, cases[x].in);
  const QImage flat = FlattenOnKey(picture, kMatte);
  ASSERT_EQ(flat.format(), QImage::Format_RGB32);
  ASSERT_EQ(flat.size(), picture.size());
  for (int x = 0; x < picture.width(); ++x) {
    EXPECT_EQ(flat.pixel(x, 0), cases[x].out) << cases[x].what;
  }
}

TEST(RedKey, ABlendThatComesOutPureRedIsMovedOffTheKey) {
  // Over a red matte a half-transparent red pixel blends to pure red, which would show through.
  QImage picture(2, 1, QImage::Format_ARGB32);
  picture.setPixel(0, 0, 0x80FF0000);
  // Fully transparent pixels still become the key, whatever their hidden colour; the move off the
  // key is for visible ones.
  picture.setPixel(1, 0, 0x00123456);
  const QImage flat = FlattenOnKey(picture, kKeyRed);
  EXPECT_EQ(flat.pixel(0, 0), kAlmostRed);
  EXPECT_EQ(flat.pixel(1, 0), kKeyRed);
}

TEST(RedKey, PremultipliedInputKeepsItsColours) {
  QImage picture(1, 1, QImage::Format_ARGB32_Premultiplied);
  picture.fill(QColor(14, 124, 134, 255));
  EXPECT_EQ(FlattenOnKey(picture, kMatte).pixel(0, 0), 0xFF0E7C86);
  picture.fill(Qt::transparent);
  EXPECT_EQ(FlattenOnKey(picture, kMatte).pixel(0, 0), kKeyRed);
}

} // namespace
} // namespace tessavo::artwork
