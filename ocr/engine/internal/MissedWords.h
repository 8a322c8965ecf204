// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"
#include "ocr/engine/internal/Pix.h"

#include <vector>

// Tesseract's page layout analysis takes short cells standing alone in a table's column (a
// quantity of "1", "40") for noise and leaves them out. What it left out is found again here:
// the ink that did not become words, in text-sized pieces grouped into rows, is recognised once
// more row by row, and the words found are put into the page's lines by their position.
namespace KOVA::internal {

struct Leftovers {
  // The recogniser's 1-bit picture (ink set) with the lines found and the pictures and rules
  // cleared: what the regions are recognised from.
  PixHandle ink;
  // Rows of text-sized ink, each padded by some margin, top to bottom; empty when nothing of
  // the kind was left out.
  std::vector<CRect> regions;
};

// The ink of `binary` (the recogniser's thresholded picture, in the pixels of `blocks`) that the
// text lines and picture blocks do not account for, as regions to recognise again. Pieces far
// smaller or larger than the page's words (specks, rules, drawings) are left aside. Nothing is
// found on a page without words: there is no size of text to compare with.
Leftovers FindLeftovers(const PixHandle& binary, const std::vector<CBlock>& blocks);

// Whether the recogniser's word is worth adding: confident enough and holding a letter or digit
// (not a lone mark or a speck read as punctuation).
bool WorthAdding(const CWord& word);

// Puts the words of one row (left to right, from one region) into the page's layout: into the
// text line beside them whose height they share most (nearest one first), in left-to-right
// order, taking the point size of the line's words; otherwise into a new text block of their
// own, before the first block that begins below them. The boxes of the line, its paragraph and
// block grow to hold them. Returns the number of words added.
size_t MergeWords(std::vector<CBlock>& blocks, std::vector<CWord> words);

} // namespace KOVA::internal
