// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace KOVA {

class CKOVA;

namespace internal {
struct Access;
struct ImageData;
} // namespace internal

// Pixels in memory, as a scan controller keeps its page: rows padded to `pitch` bytes, each pixel
// 8-bit grey or 24-bit colour with the bytes blue, green, red.
struct PicturePixels {
  const std::uint8_t* bits = nullptr; // the first row in memory
  int width = 0;                      // pixels
  int height = 0;                     // rows
  int bitsPerPixel = 0;               // 8 or 24
  int pitch = 0;                      // bytes from one row in memory to the next
  bool bottomUp = true;               // the first row in memory is the bottom row of the picture
  unsigned dotsPerInch = 0;           // 0: not known
};

// A picture loaded from a file or copied from memory. Handle with value semantics: copies share the
// picture; a default-built handle is empty.
class CImage {
public:
  CImage() = default;

  // Loads page `pageIndex` (0 for the first) of the picture file at `path`: BMP, PNG, JPEG,
  // TIFF (also multi-page), GIF, WebP, PNM or JPEG 2000. Throws CKOVAError: UnreadablePicture when
  // the file is missing, unreadable, not a picture, has no such page or is larger than 32767
  // pixels on a side; EmptyHandle when `engine` is empty.
  static CImage Create(const CKOVA& engine, const std::filesystem::path& path, unsigned pageIndex);
  // A copy of `pixels`; the caller may release them once this returns. Throws CKOVAError:
  // InvalidArgument when they are missing, of another depth, or their sizes do not fit (larger
  // than 32767 pixels a side, a pitch shorter than a row); EmptyHandle when `engine` is empty.
  static CImage CreateFromPixels(const CKOVA& engine, const PicturePixels& pixels);

  bool IsEmpty() const noexcept { return !data_; }
  // Dots per inch the file states; 0 when it states none. Throws on an empty handle.
  unsigned GetResolution() const;
  // Sets the resolution, 1 to 9600 dots per inch, for every holder of the picture. Throws
  // CKOVAError: EmptyHandle, InvalidArgument outside that range.
  void SetResolution(unsigned dotsPerInch);
  // Size in pixels. Throw on an empty handle.
  int GetWidth() const;
  int GetHeight() const;

private:
  friend struct internal::Access;
  std::shared_ptr<internal::ImageData> data_;
};

} // namespace KOVA
