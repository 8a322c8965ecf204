// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <vector>

// How the page sets its paragraphs, told from their lines' geometry: where a line ends because
// the writer ended it (an address, a signature, a poem) and where only because the line was
// full, text set apart at the right (a date beside an address), and each paragraph's alignment.
namespace KOVA {

enum class Alignment { Left, Centre, Right, Justified };

// The left and right edges of the text a block is set in, in pixels.
struct TextColumn {
  int left = 0;
  int right = 0;
};

// The column of each of `blocks` (their text lines, tables left out): the edges of all the
// page's text, unless the block stands beside another block of several lines (a column of a
// page of columns), when it is its own.
std::vector<TextColumn> BlockColumns(const std::vector<CBlock>& blocks);

struct LineShape {
  // The first word set apart at the right edge, after a gap of several line heights (to be
  // written after a right-aligned tab stop); words.size() when the line has none.
  size_t rightPart = 0;
  // The line ends where the writer ended it: the break stays in the document. Never true for a
  // paragraph's last line.
  bool breakAfter = false;
};

struct ParagraphShape {
  Alignment alignment = Alignment::Left;
  std::vector<LineShape> lines;
};

// The shape of a paragraph set in `column`. A paragraph keeps its line breaks when more than
// half of its lines (but the last) leave room at their end for the first word of the next one,
// which the writer would have set there had the line run on; a word divided at the line's end
// runs on all the same. Lines beside text at the right keep their breaks. Its alignment:
// lines of one left edge are left-aligned, justified when they also run to the column's right
// edge (all but the last) and do not keep their breaks; lines of one right edge are right-aligned
// and lines of one centre centred. A paragraph of one line is told by its room at either side.
ParagraphShape ShapeOf(const CParagraph& paragraph, const TextColumn& column);

// The paragraphs (of one block, in order) with those the recogniser parted although the page
// sets them as one of short lines joined again: an address it split into a paragraph a line.
// A paragraph joins the one before where its first line follows that one's last at the pitch
// of the lines of a paragraph (the block's, else that of lines of their height) and the lines
// joined keep every break, at one left edge (or one right edge, or one centre, as ShapeOf
// tells it). An item of a list stays a paragraph of its own.
std::vector<CParagraph> JoinSetLines(std::vector<CParagraph> paragraphs, const TextColumn& column);

// A block of one line that stands on a line of another block, after a gap of several line
// heights and ending at the right edge of its column (a date the recogniser found apart from the
// address it stands beside), joins that line: the line then sets it apart at the right.
void JoinTextSetApart(std::vector<CBlock>& blocks);

// A word the recogniser read as a hyphen or a dash although its ink is about as wide as high is a
// middle dot ("·"): Latin models have no such character and read it as the nearest they know.
void MendMiddleDots(CPageLayout& page);

} // namespace KOVA
