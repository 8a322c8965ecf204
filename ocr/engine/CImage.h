#pragma once

#include <filesystem>
#include <memory>

namespace KOVA {

class CKOVA;

namespace internal {
struct Access;
struct ImageData;
} // namespace internal

// A picture loaded from a file. Handle with value semantics: copies share the picture; a
// default-built handle is empty.
class CImage {
public:
  CImage() = default;

  // Loads page `pageIndex` (0 for the first) of the picture file at `path`: BMP, PNG, JPEG,
  // TIFF (also multi-page), GIF, WebP, PNM or JPEG 2000. Throws CKOVAError: UnreadablePicture when
  // the file is missing, unreadable, not a picture, has no such page or is larger than 32767
  // pixels on a side; EmptyHandle when `engine` is empty.
  static CImage Create(const CKOVA& engine, const std::filesystem::path& path, unsigned pageIndex);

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
