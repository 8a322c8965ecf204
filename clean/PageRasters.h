// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clean/Raster.h"
#include "page/PagePicture.h"

namespace tessavo::clean {

// The page picture as a raster (rows top-down, packed); empty for no page.
Raster RasterOf(const page::PagePicture& picture);

// The raster as a page picture with `resolution`'s resolution; empty for an invalid raster.
page::PagePicture PictureOf(const Raster& raster, const page::PagePicture& resolution);

// The page picture cleaned as CleanScan cleans a raster: `picture` itself (the same pixels) when
// cleaning changes nothing.
page::PagePicture CleanPicture(const page::PagePicture& picture);

} // namespace tessavo::clean
