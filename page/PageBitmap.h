// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PagePicture.h"

#include <FreeImage.h>

#include <memory>

// The FreeImage side of the page picture, for the page layer's own files (and tests that look
// into the pictures): nothing above the page layer includes it.
namespace tessavo::page {

// The picture's bitmap, or null without a page. It belongs to the picture and is shared by its
// copies: read it, never change it.
FIBITMAP* BitmapOf(const PagePicture& picture);

// A picture of `image` (which it then owns; null gives no page). With `keeper`, `image` is a
// header over pixels that `keeper` holds and the picture never writes into.
PagePicture Adopt(FIBITMAP* image, std::shared_ptr<const void> keeper = nullptr);

// Sets up FreeImage for this process once: its messages go to the trace and to a load in
// progress. Every entry of the page layer that calls FreeImage calls this first.
void UseFreeImage();

} // namespace tessavo::page
