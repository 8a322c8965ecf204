// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <leptonica/allheaders.h>

#include <array>
#include <optional>
#include <span>
#include <string>

namespace KOVA::writers {

// An image as a PDF stores it: the entries of its dictionary besides /Length, and its data.
struct EncodedImage {
  std::string dictionary; // e.g. "/Type /XObject /Subtype /Image /Width 10 ..."
  std::string data;
};

// A page of text on a coloured or shaded ground in three layers, as a PDF draws them over each
// other: the ground without the text at a reduced resolution, then the text's ink at the page's
// full resolution in one bit, painted in its colours. Letters stay as sharp as one bit draws
// them, and the ground, which shows no fine detail once the letters are gone, costs a fraction
// of a full-resolution JPEG.
struct MixedRaster {
  EncodedImage background; // JPEG, grey or colour
  EncodedImage mask;       // CCITT G4 image mask of the ink, the page's full size
  // The ink's colours at a coarse resolution, drawn through the mask; none when all ink is of
  // one colour, `ink`.
  std::optional<EncodedImage> foreground;
  std::array<int, 3> ink{0, 0, 0}; // 0 to 255, red, green, blue
  bool colour = false;             // whether the layers need colour or grey is enough
  int jpegQuality = 0;             // of the JPEGs

  std::size_t Bytes() const {
    return background.data.size() + mask.data.size() +
           (foreground ? foreground.value().data.size() : 0);
  }
};

// Splits `picture` (8-bit grey or 32-bit colour, the recogniser's page) into a mixed raster with
// the ink of `words` (boxes in the picture's pixels) in the mask, the ground at `resolution`
// scaled down, both JPEGs at `jpegQuality`. Nothing when no word gives the mask any ink. Throws
// CKOVAError (EngineFailure) when Leptonica fails.
std::optional<MixedRaster> MakeMixedRaster(Pix* picture, int resolution,
                                           std::span<const CRect> words, int jpegQuality);

// The content operators that draw `raster` over a page of `width` by `height` points, naming
// its images /Im1 (the ground), /Im2 (the mask) and /Im3 (the ink's colours).
std::string MixedRasterDrawing(const MixedRaster& raster, double width, double height);

} // namespace KOVA::writers
