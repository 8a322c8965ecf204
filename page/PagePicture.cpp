// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/PagePicture.h"

#include "base/Trace.h"
#include "page/PageBitmap.h"
#include "page/PictureFile.h"

#include <FreeImage.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

namespace tessavo::page {
namespace {

constexpr double kMetresPerInch = 0.0254;
// Largest page the pending scale may stretch to (bytes of pixels); the scales come from the
// scanner, and a bogus one must not ask for an absurd page.
constexpr double kMaxScaledBytes = double{1u << 30};

void OnFreeImageMessage(FREE_IMAGE_FORMAT format, const char* message) {
  NoteFreeImageMessage(message);
  const char* name = FreeImage_GetFormatFromFIF(format);
  TraceF("Format %s\r\n", name != nullptr ? name : "unknown");
}

// Channel masks of 24-bit rows kept as blue, green, red.
constexpr unsigned kRedMask = 0xFF0000;
constexpr unsigned kGreenMask = 0xFF00;
constexpr unsigned kBlueMask = 0xFF;

} // namespace

struct PagePicture::Bitmap {
  Bitmap(FIBITMAP* adopted, std::shared_ptr<const void> memory)
      : image(adopted), keeper(std::move(memory)) {}
  ~Bitmap() { FreeImage_Unload(image); }
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  FIBITMAP* image;
  // The memory the image shows when its pixels are not its own.
  std::shared_ptr<const void> keeper;
};

void UseFreeImage() {
  static std::once_flag once;
  std::call_once(once, [] {
    FreeImage_Initialise(FALSE);
    FreeImage_SetOutputMessage(OnFreeImageMessage);
  });
}

FIBITMAP* BitmapOf(const PagePicture& picture) {
  return picture.bitmap_ != nullptr ? picture.bitmap_->image : nullptr;
}

PagePicture Adopt(FIBITMAP* image, std::shared_ptr<const void> keeper) {
  PagePicture picture;
  if (image != nullptr)
    picture.bitmap_ = std::make_shared<PagePicture::Bitmap>(image, std::move(keeper));
  return picture;
}

PagePicture PagePicture::CopyOfRows(const std::uint8_t* bottomRow, int width, int height, int pitch,
                                    int bitsPerPixel) {
  UseFreeImage();
  if (bottomRow == nullptr || width <= 0 || height <= 0) return {};
  // FreeImage reads the rows and never writes them.
  return Adopt(FreeImage_ConvertFromRawBits(const_cast<std::uint8_t*>(bottomRow), width, height,
                                            pitch, static_cast<unsigned>(bitsPerPixel), kRedMask,
                                            kGreenMask, kBlueMask, FALSE));
}

PagePicture PagePicture::ViewOfRows(const std::uint8_t* bottomRow, int width, int height, int pitch,
                                    int bitsPerPixel, std::shared_ptr<const void> keeper) {
  UseFreeImage();
  if (bottomRow == nullptr || width <= 0 || height <= 0) return {};
  // A header over the rows; Exclusive() copies them before anything is changed.
  return Adopt(FreeImage_ConvertFromRawBitsEx(
                   FALSE, const_cast<std::uint8_t*>(bottomRow), FIT_BITMAP, width, height, pitch,
                   static_cast<unsigned>(bitsPerPixel), kRedMask, kGreenMask, kBlueMask, FALSE),
               std::move(keeper));
}

const std::uint8_t* PagePicture::Bits() const {
  return Empty() ? nullptr : FreeImage_GetBits(bitmap_->image);
}

int PagePicture::Width() const {
  return Empty() ? 0 : static_cast<int>(FreeImage_GetWidth(bitmap_->image));
}

int PagePicture::Height() const {
  return Empty() ? 0 : static_cast<int>(FreeImage_GetHeight(bitmap_->image));
}

int PagePicture::BitsPerPixel() const {
  return Empty() ? 0 : static_cast<int>(FreeImage_GetBPP(bitmap_->image));
}

int PagePicture::Pitch() const {
  return Empty() ? 0 : static_cast<int>(FreeImage_GetPitch(bitmap_->image));
}

std::size_t PagePicture::Bytes() const {
  return static_cast<std::size_t>(Pitch()) * static_cast<std::size_t>(Height());
}

unsigned PagePicture::DotsPerMetreX() const {
  return Empty() ? 0 : FreeImage_GetDotsPerMeterX(bitmap_->image);
}

unsigned PagePicture::DotsPerMetreY() const {
  return Empty() ? 0 : FreeImage_GetDotsPerMeterY(bitmap_->image);
}

int PagePicture::DotsPerInch() const {
  return static_cast<int>(std::lround(DotsPerMetreX() * kMetresPerInch));
}

void PagePicture::SetDotsPerMetre(unsigned x, unsigned y) {
  if (Empty() || (DotsPerMetreX() == x && DotsPerMetreY() == y)) return;
  if (!SoleHolder()) {
    // Copies keep their resolution. A view needs a header of its own only, not its pixels.
    const float xScale = xScale_;
    const float yScale = yScale_;
    *this = bitmap_->keeper != nullptr
                ? ViewOfRows(Bits(), Width(), Height(), Pitch(), BitsPerPixel(), bitmap_->keeper)
                : Adopt(FreeImage_Clone(bitmap_->image));
    SetPendingScale(xScale, yScale);
    if (Empty()) return;
  }
  FreeImage_SetDotsPerMeterX(bitmap_->image, x);
  FreeImage_SetDotsPerMeterY(bitmap_->image, y);
}

bool PagePicture::SoleHolder() const {
  if (bitmap_.use_count() != 1) return false;
  // A copy let go of on another thread read the pixels before it did: see those reads done
  // before writing.
  std::atomic_thread_fence(std::memory_order_acquire);
  return true;
}

bool PagePicture::Exclusive() {
  if (Empty()) return false;
  if (SoleHolder() && bitmap_->keeper == nullptr) return true;
  const float xScale = xScale_;
  const float yScale = yScale_;
  *this = Adopt(FreeImage_Clone(bitmap_->image));
  SetPendingScale(xScale, yScale);
  return !Empty();
}

void PagePicture::ApplyPendingScale() {
  if (Empty() || (xScale_ == 1.0f && yScale_ == 1.0f)) return;
  const float width = static_cast<float>(Width()) * xScale_;
  const float height = static_cast<float>(Height()) * yScale_;
  FIBITMAP* scaled = nullptr;
  const double bytes = std::trunc(width) * std::trunc(height) * (BitsPerPixel() / 8.0);
  if (width >= 1.0f && height >= 1.0f && bytes <= kMaxScaledBytes) {
    scaled = FreeImage_Rescale(bitmap_->image, static_cast<int>(width), static_cast<int>(height),
                               FILTER_BILINEAR);
  } else {
    TraceF("ApplyPendingScale: scale %g x %g out of range for %d x %d\r\n",
           static_cast<double>(xScale_), static_cast<double>(yScale_), Width(), Height());
  }
  *this = Adopt(scaled);
}

void PagePicture::Rotate(double degrees) {
  if (Empty()) return;
  ApplyPendingScale();
  if (Empty()) return;
  *this = Adopt(FreeImage_Rotate(bitmap_->image, degrees, nullptr));
}

void PagePicture::RotateRight() {
  Rotate(-90.0);
}

void PagePicture::RotateLeft() {
  Rotate(90.0);
}

void PagePicture::Flip() {
  ApplyPendingScale();
  if (Exclusive()) FreeImage_FlipVertical(bitmap_->image);
}

void PagePicture::Mirror() {
  ApplyPendingScale();
  if (Exclusive()) FreeImage_FlipHorizontal(bitmap_->image);
}

void PagePicture::Trim(int left, int top, int right, int bottom) {
  if (Empty()) return;
  ApplyPendingScale();
  if (Empty()) return;
  *this = Adopt(FreeImage_Copy(bitmap_->image, left, top, right, bottom));
}

} // namespace tessavo::page
