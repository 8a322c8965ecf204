// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PagePicture.h"

#include <string>
#include <string_view>

// The page as bytes of its own, to be kept in a file and had back exactly: the pixels
// losslessly compressed with their depth and resolution, and the scale still pending on them.
namespace tessavo::page {

// The bytes of `picture`; empty without a page or when it cannot be encoded.
std::string EncodePage(const PagePicture& picture);

// The page `bytes` hold; no page when they are not bytes of EncodePage or describe a picture
// larger than a page can be.
PagePicture DecodePage(std::string_view bytes);

} // namespace tessavo::page
