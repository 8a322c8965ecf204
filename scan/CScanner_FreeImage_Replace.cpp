// SPDX-License-Identifier: GPL-3.0-or-later
// The page replaced by pixels made elsewhere (a cleaned hand scan).
#include "scan/CScanner_FreeImage.h"

#include <FreeImage.h>

#include <algorithm>
#include <cstring>

namespace tessavo {

void CScanner_FreeImage::ReplacePage(const std::uint8_t* rows, int width, int height, int stride) {
  if (image_ == nullptr || rows == nullptr || width <= 0 || height <= 0) return;
  ApplyPendingScale();
  if (image_ == nullptr) return;
  const unsigned depth = FreeImage_GetBPP(image_);
  if ((depth != 8 && depth != 24) || stride < width * static_cast<int>(depth / 8)) return;
  FIBITMAP* image = FreeImage_Allocate(width, height, static_cast<int>(depth));
  if (image == nullptr) return;
  if (depth == 8) {
    RGBQUAD* palette = FreeImage_GetPalette(image);
    for (unsigned i = 0; i < 256; ++i)
      palette[i].rgbRed = palette[i].rgbGreen = palette[i].rgbBlue = static_cast<BYTE>(i);
  }
  // FreeImage keeps its rows bottom-up.
  const auto rowBytes = static_cast<std::size_t>(width) * (depth / 8);
  for (int y = 0; y < height; ++y)
    std::memcpy(FreeImage_GetScanLine(image, height - 1 - y),
                rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), rowBytes);
  FreeImage_SetDotsPerMeterX(image, FreeImage_GetDotsPerMeterX(image_));
  FreeImage_SetDotsPerMeterY(image, FreeImage_GetDotsPerMeterY(image_));
  SetImage(image);
  width_ = width;
  pageWidth_ = width_;
  height_ = height;
  lengthHint_ = height_;
  RefreshBits();
  owner_.OnPageChanged();
}

} // namespace tessavo
