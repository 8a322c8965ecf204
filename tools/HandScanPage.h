// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clean/Raster.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace tessavo {
class CScanner_FreeImage;
}

// The scan controller's page handed to cleaning and joining, and back.
namespace tessavo::tools {

// The controller's page, rows top-down; nothing without a page.
std::optional<clean::Raster> PageRaster(const CScanner_FreeImage& scanner);

// Cleans the controller's page in place (crop, straighten, even the speed). True when the page
// changed; a page that needs nothing, or where no page is to be found, stays as it is.
bool CleanPage(CScanner_FreeImage& scanner);

// The rows of `raster` bottom-up, each padded to 4 bytes, as the controller keeps its pages.
std::vector<std::uint8_t> BottomUp(const clean::Raster& raster, int& pitch);

} // namespace tessavo::tools
