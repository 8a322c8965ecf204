// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/PagePicture.h"

#include "page/PageBitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace tessavo::page {
namespace {

// Rows of a grey picture `width` wide, bottom row first, each pixel its column plus 10 x its row
// from the top; padded to 4 bytes.
struct GreyRows {
  int width;
  int height;
  int pitch;
  std::vector<std::uint8_t> bytes;
};

GreyRows MakeGreyRows(int width, int height) {
  GreyRows rows{width, height, (width + 3) / 4 * 4, {}};
  rows.bytes.assign(static_cast<std::size_t>(rows.pitch * height), 0);
  for (int top = 0; top < height; ++top)
    for (int x = 0; x < width; ++x)
      rows.bytes[static_cast<std::size_t>((height - 1 - top) * rows.pitch + x)] =
          static_cast<std::uint8_t>(x + 10 * top);
  return rows;
}

// The pixel at column x of row `top` (0 at the top) of an 8-bit picture.
int Pixel(const PagePicture& picture, int x, int top) {
  return picture.Bits()[(picture.Height() - 1 - top) * picture.Pitch() + x];
}

TEST(PagePictureTest, EmptyPictureIsNoPage) {
  const PagePicture none;
  EXPECT_TRUE(none.Empty());
  EXPECT_EQ(none.Bits(), nullptr);
  EXPECT_EQ(none.Width(), 0);
  EXPECT_EQ(none.DotsPerInch(), 0);
  PagePicture edited;
  edited.RotateRight();
  edited.Trim(0, 0, 1, 1);
  EXPECT_TRUE(edited.Empty());
  EXPECT_TRUE(PagePicture::CopyOfRows(nullptr, 3, 3, 4, 8).Empty());
}

// Every operation on one picture leaves its copies as they were: copies are undo steps and
// pages of a document.
TEST(PagePictureTest, OperationsNeverChangeACopy) {
  const GreyRows rows = MakeGreyRows(3, 2);
  PagePicture original =
      PagePicture::CopyOfRows(rows.bytes.data(), rows.width, rows.height, rows.pitch, 8);
  original.SetDotsPerMetre(11811, 11811);
  ASSERT_EQ(Pixel(original, 2, 0), 2);
  const PagePicture kept = original;
  EXPECT_TRUE(kept.SharesPixelsWith(original));

  original.Mirror();
  EXPECT_EQ(Pixel(original, 0, 0), 2);
  EXPECT_EQ(Pixel(kept, 0, 0), 0);
  EXPECT_FALSE(kept.SharesPixelsWith(original));

  const PagePicture mirrored = original;
  original.Flip();
  EXPECT_EQ(Pixel(original, 0, 0), 12);
  EXPECT_EQ(Pixel(mirrored, 0, 0), 2);

  original.SetDotsPerMetre(5906, 5906);
  EXPECT_EQ(original.DotsPerInch(), 150);
  EXPECT_EQ(mirrored.DotsPerInch(), 300);
  EXPECT_EQ(kept.DotsPerInch(), 300);
}

// A copy handed to another thread stays as it was while the page is edited here.
TEST(PagePictureTest, ACopyOnAnotherThreadIsNeverChangedUnderIt) {
  const GreyRows rows = MakeGreyRows(64, 64);
  PagePicture page = PagePicture::CopyOfRows(rows.bytes.data(), 64, 64, rows.pitch, 8);
  const auto sum = [](const PagePicture& picture) {
    return std::accumulate(
        picture.Bits(), picture.Bits() + picture.Bytes(), std::uint64_t{0},
        [](std::uint64_t total, std::uint8_t byte) { return total * 31 + byte; });
  };
  const std::uint64_t before = sum(page);
  bool changed = false;
  std::thread reader([copy = page, before, &sum, &changed] {
    for (int round = 0; round < 200; ++round) changed = changed || sum(copy) != before;
  });
  for (int round = 0; round < 200; ++round) page.Mirror();
  reader.join();
  EXPECT_FALSE(changed);
  EXPECT_EQ(sum(page), before); // mirrored an even number of times
}

TEST(PagePictureTest, RotateAndTrimKeepTheRightPixels) {
  const GreyRows rows = MakeGreyRows(3, 2);
  PagePicture picture = PagePicture::CopyOfRows(rows.bytes.data(), 3, 2, rows.pitch, 8);
  picture.RotateRight(); // the left column, bottom up, becomes the top row
  ASSERT_EQ(picture.Width(), 2);
  ASSERT_EQ(picture.Height(), 3);
  EXPECT_EQ(Pixel(picture, 0, 0), 10);
  EXPECT_EQ(Pixel(picture, 1, 0), 0);
  picture.RotateLeft();
  picture.Trim(1, 1, 3, 2);
  ASSERT_EQ(picture.Width(), 2);
  ASSERT_EQ(picture.Height(), 1);
  EXPECT_EQ(Pixel(picture, 0, 0), 11);
  picture.Trim(5, 5, 9, 9); // outside the page
  EXPECT_TRUE(picture.Empty());
}

// A view shows memory the picture does not own: it keeps the memory alive, and an edit works on
// a copy, never in the memory shown.
TEST(PagePictureTest, ViewKeepsItsMemoryAndIsNeverWrittenThrough) {
  auto rows = std::make_shared<GreyRows>(MakeGreyRows(4, 2));
  const std::vector<std::uint8_t> before = rows->bytes;
  PagePicture view = PagePicture::ViewOfRows(rows->bytes.data(), 4, 2, rows->pitch, 8, rows);
  EXPECT_EQ(view.Bits(), rows->bytes.data());
  const std::weak_ptr<GreyRows> watch = rows;
  rows.reset();
  ASSERT_FALSE(watch.expired());
  PagePicture edited = view;
  edited.Flip();
  edited.Mirror();
  EXPECT_EQ(watch.lock()->bytes, before);
  EXPECT_EQ(Pixel(edited, 0, 0), 13);
  view = {};
  edited = {};
  EXPECT_TRUE(watch.expired());
}

TEST(PagePictureTest, PendingScaleStretchesOnceOrLeavesNoPage) {
  const GreyRows rows = MakeGreyRows(4, 3);
  PagePicture picture = PagePicture::CopyOfRows(rows.bytes.data(), 4, 3, rows.pitch, 8);
  picture.SetPendingScale(1.0f, 2.0f);
  const PagePicture unstretched = picture;
  picture.Mirror();
  EXPECT_EQ(picture.Height(), 6);
  EXPECT_EQ(picture.YScale(), 1.0f);
  EXPECT_EQ(unstretched.Height(), 3);
  EXPECT_EQ(unstretched.YScale(), 2.0f);
  picture.SetPendingScale(0.01f, 1.0f); // less than a pixel across
  picture.ApplyPendingScale();
  EXPECT_TRUE(picture.Empty());
}

} // namespace
} // namespace tessavo::page
