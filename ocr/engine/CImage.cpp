// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/CImage.h"

#include "ocr/engine/CKOVA.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/internal/Pictures.h"

namespace KOVA {

CImage CImage::Create(const CKOVA& engine, const std::filesystem::path& path, unsigned pageIndex) {
  internal::Access::Require(engine, "engine");
  auto data = std::make_shared<internal::ImageData>();
  data->pix = internal::LoadPicture(path, pageIndex);
  data->path = path;
  CImage image;
  image.data_ = std::move(data);
  return image;
}

CImage CImage::CreateFromPixels(const CKOVA& engine, const PicturePixels& pixels) {
  internal::Access::Require(engine, "engine");
  auto data = std::make_shared<internal::ImageData>();
  data->pix = internal::PictureFromPixels(pixels);
  CImage image;
  image.data_ = std::move(data);
  return image;
}

unsigned CImage::GetResolution() const {
  // Only the horizontal value is read; zero or a negative one counts as not stated.
  const l_int32 resolution = pixGetXRes(internal::Access::Require(*this, "picture").pix.get());
  return resolution > 0 ? static_cast<unsigned>(resolution) : 0;
}

void CImage::SetResolution(unsigned dotsPerInch) {
  internal::ImageData& data = internal::Access::Require(*this, "picture");
  // A negative number converted to unsigned arrives very large, so it is refused here too, before
  // the cast to l_int32.
  if (dotsPerInch < 1 || dotsPerInch > 9600)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "a resolution of " +
                                                            std::to_string(dotsPerInch) +
                                                            " dots per inch is outside 1 to 9600");
  const auto value = static_cast<l_int32>(dotsPerInch);
  // Both axes get the same value: after 300, a picture stating 200 by 100 counts as 300 by 300.
  pixSetResolution(data.pix.get(), value, value);
}

int CImage::GetWidth() const {
  return pixGetWidth(internal::Access::Require(*this, "picture").pix.get());
}

int CImage::GetHeight() const {
  return pixGetHeight(internal::Access::Require(*this, "picture").pix.get());
}

} // namespace KOVA
