// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/PictureResolution.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessavo::page {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& bytes, std::uint32_t value, int count, bool big) {
  for (int i = 0; i < count; ++i) {
    const int shift = 8 * (big ? count - 1 - i : i);
    bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

void PutText(Bytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// A TIFF structure whose first directory holds XResolution, YResolution and ResolutionUnit.
Bytes Tiff(bool big, std::uint32_t x, std::uint32_t y, std::uint32_t denominator, int unit) {
  Bytes bytes;
  PutText(bytes, big ? std::string("MM\0*", 4) : std::string("II*\0", 4));
  Put(bytes, 8, 4, big);
  const int entries = unit > 0 ? 3 : 2;
  Put(bytes, static_cast<std::uint32_t>(entries), 2, big);
  const std::uint32_t rationals = static_cast<std::uint32_t>(8 + 2 + 12 * entries + 4);
  for (int axis = 0; axis < 2; ++axis) {
    Put(bytes, 0x011A + static_cast<std::uint32_t>(axis), 2, big);
    Put(bytes, 5, 2, big);
    Put(bytes, 1, 4, big);
    Put(bytes, rationals + 8 * static_cast<std::uint32_t>(axis), 4, big);
  }
  if (unit > 0) {
    Put(bytes, 0x0128, 2, big);
    Put(bytes, 3, 2, big);
    Put(bytes, 1, 4, big);
    Put(bytes, static_cast<std::uint32_t>(unit), 2, big);
    Put(bytes, 0, 2, big);
  }
  Put(bytes, 0, 4, big); // no next directory
  for (const std::uint32_t value : {x, y}) {
    Put(bytes, value, 4, big);
    Put(bytes, denominator, 4, big);
  }
  return bytes;
}

void PutSegment(Bytes& jpeg, std::uint8_t marker, const Bytes& payload) {
  jpeg.push_back(0xFF);
  jpeg.push_back(marker);
  Put(jpeg, static_cast<std::uint32_t>(payload.size() + 2), 2, true);
  jpeg.insert(jpeg.end(), payload.begin(), payload.end());
}

Bytes Jfif(std::uint8_t unit, std::uint32_t x, std::uint32_t y) {
  Bytes payload;
  PutText(payload, std::string("JFIF\0", 5));
  payload.push_back(1);
  payload.push_back(1);
  payload.push_back(unit);
  Put(payload, x, 2, true);
  Put(payload, y, 2, true);
  payload.push_back(0);
  payload.push_back(0);
  return payload;
}

Bytes Jpeg(const Bytes* jfif, const Bytes* exifTiff) {
  Bytes jpeg = {0xFF, 0xD8};
  if (jfif != nullptr) PutSegment(jpeg, 0xE0, *jfif);
  if (exifTiff != nullptr) {
    Bytes payload;
    PutText(payload, std::string("Exif\0\0", 6));
    payload.insert(payload.end(), exifTiff->begin(), exifTiff->end());
    PutSegment(jpeg, 0xE1, payload);
  }
  PutSegment(jpeg, 0xDA, {1, 2, 3});
  return jpeg;
}

Bytes Png(std::uint32_t x, std::uint32_t y, std::uint8_t unit) {
  Bytes png;
  PutText(png, "\x89PNG\r\n\x1A\n");
  Put(png, 13, 4, true);
  PutText(png, "IHDR");
  png.insert(png.end(), 13 + 4, 0);
  Put(png, 9, 4, true);
  PutText(png, "pHYs");
  Put(png, x, 4, true);
  Put(png, y, 4, true);
  png.push_back(unit);
  Put(png, 0, 4, true); // CRC, not checked
  return png;
}

Bytes Bmp(std::uint32_t x, std::uint32_t y) {
  Bytes bmp;
  PutText(bmp, "BM");
  bmp.insert(bmp.end(), 12, 0);
  Put(bmp, 40, 4, false);
  bmp.insert(bmp.end(), 20, 0);
  Put(bmp, x, 4, false);
  Put(bmp, y, 4, false);
  bmp.insert(bmp.end(), 8, 0);
  return bmp;
}

struct Expected {
  std::uint32_t x;
  std::uint32_t y;
};

void ExpectResolution(const Bytes& file, Expected expected, const char* what) {
  const auto found = RecordedResolution(file);
  ASSERT_TRUE(found) << what;
  EXPECT_EQ(found->x, expected.x) << what;
  EXPECT_EQ(found->y, expected.y) << what;
}

TEST(RecordedResolutionTest, ReadsEachTypesOwnFields) {
  const Bytes jfif300 = Jfif(1, 300, 300);
  const Bytes jfifCm = Jfif(2, 118, 59);
  const Bytes aspectOnly = Jfif(0, 1, 1);
  const Bytes exif300 = Tiff(false, 300, 300, 1, 2);
  const Bytes exifBig = Tiff(true, 600, 400, 2, 0); // unit absent: inches
  ExpectResolution(Jpeg(&jfif300, nullptr), {11811, 11811}, "JFIF in dots per inch");
  ExpectResolution(Jpeg(&jfifCm, nullptr), {11800, 5900}, "JFIF in dots per centimetre");
  ExpectResolution(Jpeg(&aspectOnly, &exif300), {11811, 11811}, "EXIF beside an aspect ratio");
  ExpectResolution(Jpeg(nullptr, &exifBig), {11811, 7874}, "big-endian EXIF, unit absent");
  ExpectResolution(Tiff(false, 72, 72, 1, 2), {2835, 2835}, "TIFF at 72 dpi");
  ExpectResolution(Tiff(true, 40, 40, 1, 3), {4000, 4000}, "TIFF in centimetres");
  ExpectResolution(Png(11811, 11811, 1), {11811, 11811}, "PNG pHYs");
  ExpectResolution(Bmp(3780, 0), {3780, 3780}, "BMP with one axis");
}

TEST(RecordedResolutionTest, NothingWhenTheFileRecordsNone) {
  const Bytes aspectOnly = Jfif(0, 300, 300);
  const Bytes noUnit = Tiff(false, 300, 300, 1, 1);
  const Bytes zeroDenominator = Tiff(false, 300, 300, 0, 2);
  const Bytes cases[] = {Jpeg(nullptr, nullptr),
                         Jpeg(&aspectOnly, nullptr),
                         Jpeg(nullptr, &noUnit),
                         Jpeg(nullptr, &zeroDenominator),
                         Png(1, 1, 0),
                         Bmp(0, 0),
                         Bytes{'G', 'I', 'F', '8'},
                         {}};
  for (const auto& file : cases) EXPECT_FALSE(RecordedResolution(file));
}

TEST(RecordedResolutionTest, TruncatedFilesAreReadSafely) {
  const Bytes jfif = Jfif(1, 300, 300);
  const Bytes exif = Tiff(false, 300, 300, 1, 2);
  const Bytes whole[] = {Jpeg(&jfif, &exif), Tiff(true, 1, 1, 1, 2), Png(1, 1, 1), Bmp(1, 1)};
  for (const auto& file : whole) {
    for (std::size_t size = 0; size < file.size(); ++size) {
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
      (void)RecordedResolution(cut); // must stay inside the bytes (checked under ASan)
    }
  }
}

} // namespace
} // namespace tessavo::page
