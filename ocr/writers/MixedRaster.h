// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"
#include "ocr/engine/internal/Pix.h"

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
  bool inked = true;       // false: the ground alone, a picture without text (no mask)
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

// The layers of a mixed raster as pictures, before they are encoded.
struct RasterLayers {
  internal::PixHandle ground;     // 32-bit colour or 8-bit grey, the page scaled down
  internal::PixHandle mask;       // one bit, 1 is ink, the page's size
  internal::PixHandle inkColours; // as `ground`, coarser; empty when all ink is `ink`
  std::array<int, 3> ink{0, 0, 0};
  bool colour = false;
};

// The layers of `picture` (8-bit grey or 32-bit colour) with the ink of `words` (boxes in the
// picture's pixels) in the mask: in each box, the pixels on the minority side of the box's
// Otsu threshold, dark ink on light ground or light on dark; nothing of a box whose two sides
// differ by less than a clear contrast. The ground is the picture without the ink and its
// blend with the ground, at about 150 dpi of `resolution`, its noise smoothed away (each pixel
// the mean of those near it of nearly its colour, so edges stay). Nothing when no word gives the mask
// any ink. Throws CKOVAError (EngineFailure) when Leptonica fails.
std::optional<RasterLayers> SplitIntoLayers(Pix* picture, int resolution,
                                            std::span<const CRect> words);

// The mixed raster of SplitIntoLayers, its JPEGs of `jpegQuality`.
std::optional<MixedRaster> MakeMixedRaster(Pix* picture, int resolution,
                                           std::span<const CRect> words, int jpegQuality);

// A page without text to mask (a photo) as the ground alone: scaled down as SplitIntoLayers
// scales the ground, a JPEG of `jpegQuality`. Throws CKOVAError (EngineFailure) when Leptonica
// fails.
MixedRaster ScaledGround(Pix* picture, int resolution, int jpegQuality);

// The content operators that draw `raster` over a page of `width` by `height` points, naming
// its images /Im1 (the ground), /Im2 (the mask) and /Im3 (the ink's colours).
std::string MixedRasterDrawing(const MixedRaster& raster, double width, double height);

} // namespace KOVA::writers
