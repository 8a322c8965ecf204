// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/internal/Pix.h"

namespace KOVA::writers {

// What a page shows, which decides how its picture is stored in a document.
enum class PageKind {
  Bilevel, // ink on a plain background: one bit a pixel says all of it
  Grey,    // shades of grey (a photo, shaded areas) but no colour
  Colour,  // colour beyond the fringes of a scan
};

struct PageImage {
  PageKind kind = PageKind::Colour;
  // The page to store, of the picture's width and height: 1 bit a pixel (1 is ink) for Bilevel,
  // 8-bit grey for Grey, the picture itself for Colour.
  internal::PixHandle pix;
};

// Looks at `picture` (any Leptonica depth, with or without a colour map) of `resolution` dots
// per inch and makes the image that shows it with the fewest bits. Throws CKOVAError
// (EngineFailure) when Leptonica fails.
PageImage MakePageImage(Pix* picture, int resolution);

} // namespace KOVA::writers
