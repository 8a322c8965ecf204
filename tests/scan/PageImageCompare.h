// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tessavo::test {

// Pixel row `row` counted from the top, `width` x bytes-per-pixel bytes.
inline std::vector<std::uint8_t> TopRow(FIBITMAP* image, unsigned row) {
  const unsigned height = FreeImage_GetHeight(image);
  const BYTE* line = FreeImage_GetScanLine(image, static_cast<int>(height - 1 - row));
  // GetLine is the row's length without padding; the pitch would include it.
  return {line, line + FreeImage_GetLine(image)};
}

// Whether two page images are the same to anyone who reads them: size, depth, palette,
// resolution, and every byte of every row, padding included.
inline ::testing::AssertionResult SameImage(FIBITMAP* expected, FIBITMAP* actual) {
  // Two missing images count as the same; one missing image is a failure that says which side
  // lacks it.
  if (expected == nullptr || actual == nullptr) {
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << (expected == nullptr ? "expected no image" : "no image");
  }
  const auto fields = [](FIBITMAP* image) {
    return std::vector<unsigned>{
        FreeImage_GetWidth(image),         FreeImage_GetHeight(image),
        FreeImage_GetBPP(image),           FreeImage_GetPitch(image),
        FreeImage_GetImageType(image),     FreeImage_GetColorType(image),
        FreeImage_GetDotsPerMeterX(image), FreeImage_GetDotsPerMeterY(image),
        FreeImage_GetColorsUsed(image)};
  };
  // This has to pass before the memory comparisons, which take palette size and pitch from the
  // expected image and use them on both.
  if (fields(expected) != fields(actual))
    return ::testing::AssertionFailure() << "width, height, depth, pitch, type, colour, "
                                            "resolution or palette size differ";
  // Images without a palette, such as 24-bit ones, have no palette memory to compare.
  if (FreeImage_GetColorsUsed(expected) > 0 &&
      std::memcmp(FreeImage_GetPalette(expected), FreeImage_GetPalette(actual),
                  FreeImage_GetColorsUsed(expected) * sizeof(RGBQUAD)) != 0)
    return ::testing::AssertionFailure() << "palettes differ";
  const unsigned pitch = FreeImage_GetPitch(expected);
  for (unsigned y = 0; y < FreeImage_GetHeight(expected); ++y) {
    if (std::memcmp(FreeImage_GetScanLine(expected, static_cast<int>(y)),
                    FreeImage_GetScanLine(actual, static_cast<int>(y)), pitch) != 0)
      return ::testing::AssertionFailure() << "row " << y << " (bottom-up) differs";
  }
  return ::testing::AssertionSuccess();
}

} // namespace tessavo::test
