// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/PictureFiles.h"

#include "base/FileTarget.h"
#include "base/Trace.h"
#include "page/PageBitmap.h"
#include "page/PictureFile.h"
#include "page/PictureResolution.h"

#include <FreeImage.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tessavo::page {
namespace {

constexpr double kMetresPerInch = 0.0254;
// Largest picture that is opened as a page: a side, all of its pixels, and the bytes they take
// while decoded (16-bit and floating-point pictures take more than the page they become). A page
// of A3 or two joined passes over A4 at 600 dpi is some 70 million pixels, a 75-megapixel
// photograph of a page as many; held as the 24-bit page and the recogniser's copies, such a page
// takes about a gigabyte, and the bounds keep every picture within that.
constexpr unsigned kMaxPictureSide = 30000;
constexpr std::uint64_t kMaxPicturePixels = 76'000'000;
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{512} << 20;
// Pictures larger than this are not read a second time for their resolution.
constexpr std::size_t kMaxResolutionRead = std::size_t{256} << 20;

FREE_IMAGE_FORMAT FreeImageFormat(PictureFormat format) {
  switch (format) {
  case PictureFormat::Bmp:
    return FIF_BMP;
  case PictureFormat::Jpeg:
    return FIF_JPEG;
  case PictureFormat::Png:
    return FIF_PNG;
  case PictureFormat::Tiff:
    return FIF_TIFF;
  }
  return FIF_UNKNOWN;
}

// Replaces `image` by `replacement` (which may be null), releasing the old bitmap.
FIBITMAP* Replace(FIBITMAP* image, FIBITMAP* replacement) {
  if (replacement != image) FreeImage_Unload(image);
  return replacement;
}

bool HasGreyPalette(FIBITMAP* picture) {
  const RGBQUAD* palette = FreeImage_GetPalette(picture);
  if (palette == nullptr) return false;
  for (unsigned i = 0; i < FreeImage_GetColorsUsed(picture); ++i) {
    if (palette[i].rgbRed != palette[i].rgbGreen || palette[i].rgbRed != palette[i].rgbBlue)
      return false;
  }
  return true;
}

// Brings a picture of any depth or pixel type to the two the page knows: 8-bit grey (palette
// entry i is grey i) or 24-bit colour. Returns the picture itself or a new one (the old one is
// released); null when it cannot be converted. 1-bit pictures become colour.
FIBITMAP* ToPageDepth(FIBITMAP* picture) {
  const FREE_IMAGE_TYPE type = FreeImage_GetImageType(picture);
  switch (type) {
  case FIT_BITMAP:
    break;
  case FIT_RGB16:
  case FIT_RGBA16:
    return Replace(picture, FreeImage_ConvertTo24Bits(picture));
  case FIT_RGBF:
  case FIT_RGBAF:
    return Replace(picture, FreeImage_ToneMapping(picture, FITMO_DRAGO03));
  default: // one channel of 16 or 32 bits, integer or float
    return Replace(picture, FreeImage_ConvertToStandardType(picture, TRUE));
  }
  const unsigned depth = FreeImage_GetBPP(picture);
  if (depth == 24) return picture;
  if (depth == 8 && FreeImage_GetColorType(picture) == FIC_MINISBLACK) return picture;
  // Palettes of greys in any order, at 4 or 8 bits, become the grey values themselves.
  if ((depth == 4 || depth == 8) && HasGreyPalette(picture))
    return Replace(picture, FreeImage_ConvertToGreyscale(picture));
  if (depth == 32 && FreeImage_IsTransparent(picture)) {
    // See-through parts show as the paper they would lie on.
    RGBQUAD white = {255, 255, 255, 0};
    return Replace(picture, FreeImage_Composite(picture, FALSE, &white, nullptr));
  }
  return Replace(picture, FreeImage_ConvertTo24Bits(picture));
}

// Whether a picture of `geometry` can be a page. A few bytes of a file can promise gigabytes of
// pixels: the header alone is read first, and such a picture is refused before anything is
// decoded.
bool PictureSizeAcceptable(const PictureGeometry& geometry, const std::string& path,
                           std::string& failure) {
  const std::uint64_t width = geometry.width;
  const std::uint64_t height = geometry.height;
  const std::uint64_t rowBytes = (width * geometry.bitsPerPixel + 31) / 32 * 4;
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width <= kMaxPictureSide && height <= kMaxPictureSide &&
      width * height <= kMaxPicturePixels && rowBytes * height <= kMaxDecodedBytes)
    return true;
  TraceF("LoadPicture: %s is %s, more than a page can be\r\n", path.c_str(), size.c_str());
  failure = "it is " + size + ", more than a page can be (at most " +
            std::to_string(kMaxPictureSide) + " pixels a side, " +
            std::to_string(kMaxPicturePixels / 1000000) + " million pixels and " +
            std::to_string(kMaxDecodedBytes >> 20) + " MiB decoded)";
  return false;
}

// The picture decoded, measured first; null with `loaded`'s failure said when there is none.
FIBITMAP* Decode(PictureFile& file, const std::string& path, int page, LoadedPicture& loaded) {
  if (page < 0 || page >= loaded.pages) {
    loaded.failure = LoadFailure::NoSuchPage;
    loaded.detail = "it holds no page " + std::to_string(page + 1);
    return nullptr;
  }
  const auto geometry = file.Geometry(page, loaded.detail);
  if (!geometry) {
    // Without words from the header's reader, the full load would not have done better.
    if (!loaded.detail.empty()) loaded.failure = LoadFailure::SizeUnknown;
    return nullptr;
  }
  if (!PictureSizeAcceptable(*geometry, path, loaded.detail)) {
    loaded.failure = LoadFailure::TooLarge;
    return nullptr;
  }
  FIBITMAP* image = file.Load(page);
  if (image != nullptr && file.CutShort()) {
    TraceF("LoadPicture: %s ends before its picture does\r\n", path.c_str());
    loaded.failure = LoadFailure::CutShort;
    loaded.detail = "its picture data is missing or cut short (the file is incomplete)";
    FreeImage_Unload(image);
    return nullptr;
  }
  return image;
}

// FreeImage's handle I/O over the descriptor of the file this program created, so the picture
// goes into that very file and not into whatever a name might lead to by then. A failed write is
// remembered and later writes skipped, while FreeImage is told all went well: its own error
// paths on a failed write do not all release what they hold, and the save fails anyway.
// The picture's file as FreeImage writes it, reads it back and seeks in it.
struct SaveTarget {
  files::AtomicFile file;
  int fd = -1;
  bool failed = false;
};

SaveTarget& TargetOf(fi_handle handle) {
  return *static_cast<SaveTarget*>(handle);
}

unsigned DLL_CALLCONV WriteToTarget(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  SaveTarget& target = TargetOf(handle);
  if (!target.failed)
    target.failed =
        target.file.Write({static_cast<const char*>(buffer), std::size_t{size} * count}) != 0;
  return count;
}

unsigned DLL_CALLCONV ReadFromTarget(void* buffer, unsigned size, unsigned count,
                                     fi_handle handle) {
  SaveTarget& target = TargetOf(handle);
  if (size == 0 || target.failed) return 0;
  const ssize_t got = ::read(target.fd, buffer, std::size_t{size} * count);
  return got <= 0 ? 0 : static_cast<unsigned>(static_cast<std::size_t>(got) / size);
}

int DLL_CALLCONV SeekInTarget(fi_handle handle, long offset, int origin) {
  SaveTarget& target = TargetOf(handle);
  if (target.failed) return 0;
  if (::lseek(target.fd, offset, origin) >= 0) return 0;
  target.failed = true;
  return -1;
}

long DLL_CALLCONV TellOfTarget(fi_handle handle) {
  return static_cast<long>(::lseek(TargetOf(handle).fd, 0, SEEK_CUR));
}

} // namespace

LoadedPicture LoadPicture(const std::string& path, int page) {
  UseFreeImage();
  LoadedPicture loaded;
  PictureFile file;
  FIBITMAP* image = nullptr;
  loaded.failure = file.Open(path, loaded.detail);
  if (loaded.failure == LoadFailure::None && file.Format() != FIF_UNKNOWN) {
    loaded.pages = file.Pages();
    image = Decode(file, path, page, loaded);
  }
  if (image != nullptr) {
    // FreeImage gives 72 dpi to a picture whose resolution it does not find; ask the file.
    unsigned dotsX = FreeImage_GetDotsPerMeterX(image);
    unsigned dotsY = FreeImage_GetDotsPerMeterY(image);
    if (static_cast<int>(dotsX * kMetresPerInch) == 72) {
      const auto bytes = file.Contents(kMaxResolutionRead);
      if (const auto recorded = bytes ? RecordedResolution(*bytes) : std::nullopt) {
        dotsX = recorded->x;
        dotsY = recorded->y;
      }
    }
    image = ToPageDepth(image);
    if (image != nullptr) {
      FreeImage_SetDotsPerMeterX(image, dotsX);
      FreeImage_SetDotsPerMeterY(image, dotsY);
    }
  }
  loaded.picture = Adopt(image);
  if (loaded.picture.Empty()) {
    Trace("FreeImage_ConvertFromRawBits Failed");
    if (loaded.detail.empty()) {
      loaded.failure = LoadFailure::NotAPicture;
      loaded.detail = "it is not a picture of a type that can be read";
    }
  }
  return loaded;
}

int PictureFilePages(const std::string& path) {
  UseFreeImage();
  PictureFile file;
  std::string failure;
  if (file.Open(path, failure) != LoadFailure::None || file.Format() == FIF_UNKNOWN) return 1;
  return file.Pages();
}

std::optional<Unreadable> CheckReadable(const std::string& path) {
  // Why the system cannot find the file: a missing file is only one of the ways.
  switch (files::FaultOnThePath(path)) {
  case files::PathFault::LinkLoop:
    return Unreadable{LoadFailure::LinkLoop, "its symbolic links form a loop"};
  case files::PathFault::NoAccess:
    return Unreadable{LoadFailure::PathNoAccess, "no permission to reach it"};
  case files::PathFault::NotAFolder:
    return Unreadable{LoadFailure::PathNotAFolder, "a part of its path is not a folder"};
  case files::PathFault::None:
    break;
  }
  struct stat status {};
  // Beyond the faults on the path, a name the system finds nothing by names no file.
  if (::stat(path.c_str(), &status) != 0)
    return Unreadable{LoadFailure::Missing, "the file does not exist"};
  if (S_ISDIR(status.st_mode)) return Unreadable{LoadFailure::Folder, "it is a folder"};
  // A pipe or a device would be waited on, or read without end.
  if (!S_ISREG(status.st_mode))
    return Unreadable{LoadFailure::NotARegularFile,
                      "it is not a regular file (a pipe, a device or a socket)"};
  if (::access(path.c_str(), R_OK) != 0)
    return Unreadable{LoadFailure::NoPermission, "no permission to read it"};
  return std::nullopt;
}

bool NamesAPicture(const std::string& path) {
  UseFreeImage();
  return FreeImage_GetFIFFromFilename(path.c_str()) != FIF_UNKNOWN;
}

bool SavePicture(const PagePicture& picture, const std::string& path, PictureFormat format) {
  UseFreeImage();
  FIBITMAP* image = BitmapOf(picture);
  if (image == nullptr) return false;
  // A new file beside `path`, put in place only when complete, so a failed write (a full disk,
  // say) never costs the file that was there.
  SaveTarget target;
  if (target.file.Open(path) != 0) return false;
  target.fd = target.file.Descriptor();
  FreeImageIO io{ReadFromTarget, WriteToTarget, SeekInTarget, TellOfTarget};
  const bool written =
      FreeImage_SaveToHandle(FreeImageFormat(format), image, &io, &target, 0) != FALSE;
  return written && !target.failed && target.file.Commit() == 0;
}

} // namespace tessavo::page
