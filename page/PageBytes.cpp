// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/PageBytes.h"

#include "page/PageBitmap.h"

#include <cstdint>
#include <cstring>

namespace tessavo::page {
namespace {

// What comes before the compressed pixels: a name for the format, then the two pending scales.
constexpr std::string_view kMagic = "TSVPAGE1";
constexpr std::size_t kHeader = kMagic.size() + 2 * sizeof(float);
// The limits LoadPicture sets on a picture file, checked here on the PNG header before decoding.
constexpr std::uint32_t kMaxSide = 30000;
constexpr std::uint64_t kMaxPixels = 76'000'000;

std::uint32_t BigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

// The PNG's size from its IHDR chunk, which the format puts first.
bool SizeFits(const unsigned char* png, std::size_t size) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size < 33 || std::memcmp(png, kSignature, 8) != 0 || std::memcmp(png + 12, "IHDR", 4) != 0)
    return false;
  const std::uint32_t width = BigEndian32(png + 16);
  const std::uint32_t height = BigEndian32(png + 20);
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         std::uint64_t{width} * height <= kMaxPixels;
}

} // namespace

std::string EncodePage(const PagePicture& picture) {
  UseFreeImage();
  FIBITMAP* image = BitmapOf(picture);
  if (image == nullptr) return {};
  FIMEMORY* memory = FreeImage_OpenMemory(nullptr, 0);
  if (memory == nullptr) return {};
  std::string bytes;
  // The fastest compression: the page is written as soon as it is made and read back at every
  // switch to it; a saved picture is where size counts.
  if (FreeImage_SaveToMemory(FIF_PNG, image, memory, PNG_Z_BEST_SPEED) != FALSE) {
    BYTE* data = nullptr;
    DWORD size = 0;
    if (FreeImage_AcquireMemory(memory, &data, &size) != FALSE && size > 0) {
      bytes.reserve(kHeader + size);
      bytes.append(kMagic);
      const float scales[2] = {picture.XScale(), picture.YScale()};
      bytes.append(reinterpret_cast<const char*>(scales), sizeof(scales));
      bytes.append(reinterpret_cast<const char*>(data), size);
    }
  }
  FreeImage_CloseMemory(memory);
  return bytes;
}

PagePicture DecodePage(std::string_view bytes) {
  if (bytes.size() <= kHeader || bytes.substr(0, kMagic.size()) != kMagic) return {};
  float scales[2] = {1.0f, 1.0f};
  std::memcpy(scales, bytes.data() + kMagic.size(), sizeof(scales));
  const auto* png = reinterpret_cast<const unsigned char*>(bytes.data() + kHeader);
  const std::size_t size = bytes.size() - kHeader;
  if (!SizeFits(png, size) || size > 0xffffffffu) return {};
  UseFreeImage();
  FIMEMORY* memory =
      FreeImage_OpenMemory(const_cast<BYTE*>(png), static_cast<DWORD>(size));
  if (memory == nullptr) return {};
  FIBITMAP* image = FreeImage_LoadFromMemory(FIF_PNG, memory, 0);
  FreeImage_CloseMemory(memory);
  if (image == nullptr) return {};
  const unsigned bpp = FreeImage_GetBPP(image);
  if (FreeImage_GetImageType(image) != FIT_BITMAP || (bpp != 8 && bpp != 24)) {
    FreeImage_Unload(image);
    return {};
  }
  PagePicture picture = Adopt(image);
  // A scale beyond reason is no scale of ours: the page comes back without one.
  const auto sane = [](float scale) { return scale > 0.01f && scale < 100.0f; };
  if (sane(scales[0]) && sane(scales[1])) picture.SetPendingScale(scales[0], scales[1]);
  return picture;
}

} // namespace tessavo::page
