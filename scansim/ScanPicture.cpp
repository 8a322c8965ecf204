// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/ScanPicture.h"

#include <FreeImage.h>

#include <memory>

namespace tessavo::scansim {
namespace {

// FreeImage counts its users; the scan controller initialises it as well.
struct FreeImageUse {
  FreeImageUse() { FreeImage_Initialise(FALSE); }
  ~FreeImageUse() { FreeImage_DeInitialise(); }
};

struct BitmapDeleter {
  void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
};
using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

} // namespace

// The weights add up to 1000 and the 500 rounds to nearest: pure red 255 gives (76245 + 500) /
// 1000 = 76, and white gives 255, so the result fits a byte.
std::uint8_t ScanPicture::GreyOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint8_t>((red * 299U + green * 587U + blue * 114U + 500U) / 1000U);
}

ScanPicture ScanPicture::FromColour(std::string name, std::uint32_t width, std::uint32_t height,
                                    std::vector<std::uint8_t> bgr) {
  ScanPicture picture;
  picture.name = std::move(name);
  picture.width = width;
  picture.height = height;
  picture.colour = std::move(bgr);
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  // Makes the array match the page size: missing bytes become zero (black), surplus ones are cut
  // off, so the loop below stays in range.
  picture.colour.resize(pixels * 3);
  picture.grey.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = &picture.colour[i * 3];
    picture.grey[i] = GreyOf(p[2], p[1], p[0]);
  }
  return picture;
}

std::optional<ScanPicture> ScanPicture::Load(const std::string& path, std::string& error) {
  // Declared before the bitmaps so that it is destroyed after them: they must be unloaded while
  // FreeImage is still initialised.
  FreeImageUse use;
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  // The file's content decides first; its name is consulted when the content tells nothing.
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
  if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) {
    error = "not a picture file FreeImage can read";
    return std::nullopt;
  }
  Bitmap loaded(FreeImage_Load(format, path.c_str(), 0));
  if (loaded == nullptr) {
    error = "cannot read the picture";
    return std::nullopt;
  }
  Bitmap rgb(FreeImage_ConvertTo24Bits(loaded.get()));
  if (rgb == nullptr) {
    error = "cannot convert the picture to 24-bit colour";
    return std::nullopt;
  }
  const unsigned width = FreeImage_GetWidth(rgb.get());
  const unsigned height = FreeImage_GetHeight(rgb.get());
  if (width == 0 || height == 0) {
    error = "the picture is empty";
    return std::nullopt;
  }
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
  for (unsigned row = 0; row < height; ++row) {
    // FreeImage keeps rows bottom-up.
    const BYTE* line = FreeImage_GetScanLine(rgb.get(), static_cast<int>(height - 1 - row));
    std::uint8_t* out = &bgr[static_cast<std::size_t>(row) * width * 3];
    for (unsigned x = 0; x < width; ++x) {
      out[x * 3 + 0] = line[x * 3 + FI_RGBA_BLUE];
      out[x * 3 + 1] = line[x * 3 + FI_RGBA_GREEN];
      out[x * 3 + 2] = line[x * 3 + FI_RGBA_RED];
    }
  }
  // Without a slash, find_last_of gives npos and npos + 1 wraps to 0, which keeps the whole path.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return FromColour(name, width, height, std::move(bgr));
}

} // namespace tessavo::scansim
