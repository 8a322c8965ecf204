// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"
#include "ocr/engine/internal/Pix.h"

#include <vector>

namespace KOVA::internal {

// Measures the ink of every word of `blocks` on the recognised picture: its strokes' thickness
// and contrast, whether it leans (italic), and its ink's colour.
// `binary` is the recogniser's thresholded picture of the same size as `picture` (colour or
// grey, any depth Leptonica reads), whose set pixels are the ink. Boxes are in their pixels.
// Words outside the pictures, or without ink, keep zero measures.
void MeasureWordInk(const Pix& picture, const Pix& binary, std::vector<CBlock>& blocks);

} // namespace KOVA::internal
