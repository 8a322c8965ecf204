// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/CScanner_FreeImage.h"

#include "base/FileTarget.h"
#include "base/Trace.h"
#include "scan/PictureFile.h"
#include "scan/PictureResolution.h"

#include <FreeImage.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

// The page operations: turn, flip, mirror, crop, load and save the page image.
namespace tessavo {
namespace {

constexpr double kMetresPerInch = 0.0254;
// Largest page the pending scale may stretch to (bytes of pixels); the scales come from the
// scanner, and a bogus one must not ask for an absurd page.
constexpr double kMaxScaledBytes = double{1u << 30};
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
bool PictureSizeAcceptable(const scan::PictureGeometry& geometry, const std::string& path,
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

// Writes `image` to a new file beside `path` and puts it in place only when complete, so a
// failed write (a full disk, say) never costs the file that was there. A file replaced keeps its
// permissions; a link is written through; a FIFO or a device is written into, not replaced.
bool SaveReplacing(FREE_IMAGE_FORMAT format, FIBITMAP* image, const std::string& path) {
  SaveTarget target;
  if (target.file.Open(path) != 0) return false;
  target.fd = target.file.Descriptor();
  FreeImageIO io{ReadFromTarget, WriteToTarget, SeekInTarget, TellOfTarget};
  const bool written = FreeImage_SaveToHandle(format, image, &io, &target, 0) != FALSE;
  return written && !target.failed && target.file.Commit() == 0;
}

} // namespace

void CScanner_FreeImage::UnloadImage() {
  if (image_ != nullptr) FreeImage_Unload(image_);
  image_ = nullptr;
  imageSharesLines_ = false;
}

void CScanner_FreeImage::SetImage(FIBITMAP* image) {
  if (image != image_) {
    UnloadImage();
    image_ = image;
  }
}

// The fields the owner reads always describe the image as it is now: readers walk Height() rows
// of Pitch() bytes from Bits(). Without an image there is nothing to walk.
void CScanner_FreeImage::RefreshBits() {
  if (image_ == nullptr) {
    bits_ = nullptr;
    width_ = 0;
    height_ = 0;
    return;
  }
  bits_ = FreeImage_GetBits(image_);
  width_ = static_cast<int>(FreeImage_GetWidth(image_));
  height_ = static_cast<int>(FreeImage_GetHeight(image_));
  bitsPerPixel_ = static_cast<int>(FreeImage_GetBPP(image_));
}

void CScanner_FreeImage::ApplyPendingScale() {
  if (image_ == nullptr || (xScale_ == 1.0f && yScale_ == 1.0f)) return;
  const float width = static_cast<float>(width_) * xScale_;
  const float height = static_cast<float>(height_) * yScale_;
  FIBITMAP* scaled = nullptr;
  const double bytes = std::trunc(width) * std::trunc(height) * (bitsPerPixel_ / 8.0);
  if (width >= 1.0f && height >= 1.0f && bytes <= kMaxScaledBytes) {
    width_ = static_cast<int>(width);
    height_ = static_cast<int>(height);
    scaled = FreeImage_Rescale(image_, width_, height_, FILTER_BILINEAR);
  } else {
    TraceF("ApplyPendingScale: scale %g x %g out of range for %d x %d\r\n",
           static_cast<double>(xScale_), static_cast<double>(yScale_), width_, height_);
  }
  SetImage(scaled);
  xScale_ = 1.0f;
  yScale_ = 1.0f;
  RefreshBits();
}

// Makes sure the page image has pixels of its own before it is edited in place: an image that
// shows the received lines themselves is replaced by a copy.
bool CScanner_FreeImage::OwnPixels() {
  if (image_ == nullptr || !imageSharesLines_) return image_ != nullptr;
  SetImage(FreeImage_Clone(image_));
  return image_ != nullptr;
}

void CScanner_FreeImage::Rotate(double degrees) {
  if (image_ != nullptr) {
    ApplyPendingScale();
    SetImage(image_ != nullptr ? FreeImage_Rotate(image_, degrees, nullptr) : nullptr);
    std::swap(width_, height_);
    pageWidth_ = width_;
    lengthHint_ = height_;
    RefreshBits();
  }
  owner_.OnPageChanged();
}

void CScanner_FreeImage::RotateRight() {
  Rotate(-90.0);
}

void CScanner_FreeImage::RotateLeft() {
  Rotate(90.0);
}

void CScanner_FreeImage::Flip(bool vertical) {
  if (image_ != nullptr) {
    ApplyPendingScale();
    if (OwnPixels()) {
      if (vertical) {
        FreeImage_FlipVertical(image_);
      } else {
        FreeImage_FlipHorizontal(image_);
      }
    }
    RefreshBits();
  }
  owner_.OnPageChanged();
}

void CScanner_FreeImage::FlipPage() {
  Flip(true);
}

void CScanner_FreeImage::MirrorPage() {
  Flip(false);
}

void CScanner_FreeImage::TrimPage(int left, int top, int right, int bottom) {
  if (image_ == nullptr) return;
  ApplyPendingScale();
  SetImage(image_ != nullptr ? FreeImage_Copy(image_, left, top, right, bottom) : nullptr);
  if (image_ != nullptr) {
    width_ = static_cast<int>(FreeImage_GetWidth(image_));
    pageWidth_ = width_;
    height_ = static_cast<int>(FreeImage_GetHeight(image_));
    lengthHint_ = height_;
  }
  RefreshBits();
  owner_.OnPageChanged();
}

bool CScanner_FreeImage::LoadPicture(const std::string& path, int page) {
  UnloadImage();
  linesLost_ = false;
  loadFailure_.clear();
  picturePages_ = 0;
  scan::PictureFile file;
  if (file.Open(path, loadFailure_) && file.Format() != FIF_UNKNOWN) {
    picturePages_ = file.Pages();
    if (page < 0 || page >= picturePages_) {
      loadFailure_ = "it holds no page " + std::to_string(page + 1);
    } else if (const auto geometry = file.Geometry(page, loadFailure_);
               geometry && PictureSizeAcceptable(*geometry, path, loadFailure_)) {
      image_ = file.Load(page);
      if (image_ != nullptr && file.CutShort()) {
        TraceF("LoadPicture: %s ends before its picture does\r\n", path.c_str());
        loadFailure_ = "its picture data is missing or cut short (the file is incomplete)";
        UnloadImage();
      }
    }
  }
  if (image_ != nullptr) {
    width_ = static_cast<int>(FreeImage_GetWidth(image_));
    pageWidth_ = width_;
    height_ = static_cast<int>(FreeImage_GetHeight(image_));
    lengthHint_ = height_;
    // FreeImage gives 72 dpi to a picture whose resolution it does not find; ask the file.
    unsigned dotsX = FreeImage_GetDotsPerMeterX(image_);
    unsigned dotsY = FreeImage_GetDotsPerMeterY(image_);
    if (static_cast<int>(dotsX * kMetresPerInch) == 72) {
      const auto bytes = file.Contents(kMaxResolutionRead);
      if (const auto recorded = bytes ? scan::RecordedResolution(*bytes) : std::nullopt) {
        dotsX = recorded->x;
        dotsY = recorded->y;
      }
    }
    image_ = ToPageDepth(image_);
    if (image_ != nullptr) {
      FreeImage_SetDotsPerMeterX(image_, dotsX);
      FreeImage_SetDotsPerMeterY(image_, dotsY);
      bitsPerPixel_ = static_cast<int>(FreeImage_GetBPP(image_));
    }
  }
  if (image_ == nullptr) {
    RefreshBits();
    Trace("FreeImage_ConvertFromRawBits Failed");
    if (loadFailure_.empty()) loadFailure_ = "it is not a picture of a type that can be read";
    return false;
  }
  RefreshBits();
  xScale_ = 1.0f;
  yScale_ = 1.0f;
  owner_.OnPageChanged();
  done_ = true;
  return true;
}

int CScanner_FreeImage::PictureFilePages(const std::string& path) const {
  scan::PictureFile file;
  std::string failure;
  if (!file.Open(path, failure) || file.Format() == FIF_UNKNOWN) return 1;
  return file.Pages();
}

bool CScanner_FreeImage::SavePicture(const std::string& path, PictureFormat format) {
  bool written = false;
  if (image_ != nullptr) {
    ApplyPendingScale();
    if (image_ != nullptr) written = SaveReplacing(FreeImageFormat(format), image_, path);
  }
  owner_.OnPageChanged();
  return written;
}

bool CScanner_FreeImage::NamesAPicture(const std::string& path) {
  return FreeImage_GetFIFFromFilename(path.c_str()) != FIF_UNKNOWN;
}

bool CScanner_FreeImage::SaveBmp(const std::string& path) {
  return SavePicture(path, PictureFormat::Bmp);
}

bool CScanner_FreeImage::SaveJpg(const std::string& path) {
  return SavePicture(path, PictureFormat::Jpeg);
}

int CScanner_FreeImage::DotsPerInch() const {
  if (image_ == nullptr) return 0;
  return static_cast<int>(std::lround(FreeImage_GetDotsPerMeterX(image_) * kMetresPerInch));
}

} // namespace tessavo
