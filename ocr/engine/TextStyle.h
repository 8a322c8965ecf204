// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

// The type of the page's words, told from their ink's measures (CWord's strokeWidth, contrast,
// xHeight and colour) against the page's usual, so that the documents show what a reader sees.
namespace KOVA {

// Sets each measured word's bold, italic and sansSerif and evens out its colour:
// - bold: its strokes are clearly thicker than the page's usual, both taken against the height
//   of the small letters of their lines (so a large heading is not bold for its size alone); a
//   word too short to tell (a comma, a single letter) follows the words beside it;
// - italic: its ink leans (as measured); a word of figures or of one or two letters follows the
//   words beside it as for bold;
// - sans-serif: the strokes of its line are of nearly one thickness (serif type has thin
//   hairlines and serifs beside its stems), a bold line's allowed more of a difference;
// - colour: words of nearly one colour take one (the median of theirs), so that one colour on
//   the page is one in the document; black stays 0;
// - size: the words of a line with small letters take the size at which the writers' type
//   (Times New Roman, Arial) has small letters as high as the line's.
// Words without measures keep what they have.
void DecideTypeFaces(CPageLayout& page);

} // namespace KOVA
