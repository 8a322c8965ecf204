// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"
#include "ocr/engine/ParagraphShape.h"
#include "ocr/writers/TableLayout.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// A recognised page as flowing text for the word processor formats: its paragraphs in reading
// order, each with one size, its text in runs of one type, and the sheet it was printed on.
namespace KOVA::writers {

// Where a paragraph or a table stands: across the text's width, or in a column of a passage the
// page sets in columns (side by side, each read to its end before the next).
struct FlowPlace {
  int passage = 0; // 0: across the width; else the page's passage in columns, counted from 1
  int columns = 1; // the passage's columns, of equal width
  int column = 0;  // the item's column, from 0 at the left
  int gutter = 0;  // twentieths of a point between two of the passage's columns
  // The passage is read from its right column to its left (a page of right-to-left script).
  bool rightToLeft = false;

  bool SamePassage(const FlowPlace& other) const { return passage == other.passage; }
};

// A piece of a paragraph's text in one type, or a break in it.
struct FlowRun {
  enum class Kind {
    Text,
    LineBreak, // a line ended where the page ends it
    Tab,       // on to the paragraph's right tab stop: the text after it is set at the right
  };
  Kind kind = Kind::Text;
  std::string text; // UTF-8, for Text
  bool bold = false;
  bool italic = false;
  bool sansSerif = false;
  std::uint32_t colour = 0; // 0xRRGGBB; 0 the automatic colour (black)

  bool SameType(const FlowRun& other) const {
    return bold == other.bold && italic == other.italic && sansSerif == other.sansSerif &&
           colour == other.colour;
  }
};

struct FlowParagraph {
  // UTF-8: the lines joined into one; '\n' where a line break stays, '\t' before text set at
  // the right
  std::string text;
  std::vector<FlowRun> runs; // the same text in runs
  int halfPoints = 24;       // text size in half points, as both RTF and DOCX state it
  bool rightToLeft = false;
  Alignment alignment = Alignment::Left;
  // Twentieths of a point: the space above it (beyond its lines' own), the distance from one of
  // its lines to the next as on the page (0: the type's own), how far its lines begin right of
  // the left margin, and the right tab stop from the left margin (0: none).
  int spaceBefore = 0;
  int lineSpacing = 0;
  int leftIndent = 0;
  int rightTab = 0;
  // How far its lines end left of the right margin: centred and right-aligned text stands where
  // the page has it, whatever the margins.
  int rightIndent = 0;
  // Indents and the tab stop are measured from the left edge of its column there.
  FlowPlace place;
};

// The page's blocks in the order they are read, each with its place: blocks side by side, of
// several lines each, make a passage in columns, with the blocks that stand within one of its
// columns (below or above another); such a passage is read column by column, left to right,
// each from the top, where the recogniser read its first block, so that a block across the
// width below the columns (a heading the recogniser reads between them) follows them all. A
// passage whose paragraphs are mostly right-to-left is read from its right column to its left.
struct PlacedBlock {
  size_t block = 0; // index into the blocks
  int passage = 0;  // 0: none; else the passage, from 1 in reading order
  int columns = 1;
  int column = 0; // from 0 at the left, whichever way the passage is read
  bool rightToLeft = false;
};
std::vector<PlacedBlock> BlockReadingOrder(const std::vector<CBlock>& blocks);

// The paragraphs of the page's text blocks (TextParagraphs, those of one setting of short lines
// joined by JoinSetLines, text set apart joined to its line by JoinTextSetApart) in reading
// order, their lines joined by AppendParagraphLine. A paragraph's size is the median of its lines' sizes, and paragraphs of
// nearly the same size share one.
std::vector<FlowParagraph> FlowingParagraphs(const CPageLayout& page);

// A paragraph of the page's text or one of its tables.
using ReadingItem = std::variant<CParagraph, const PageTable*>;

// The page as it is read: the paragraphs of its text blocks (TextParagraphs) in the order of
// BlockReadingOrder, less the lines of
// `tables` (PageTables of the page, which the items point into), and each table after the last
// paragraph above it in its column (the last above it at all where none shares its width), first
// where none is above it. Every format that writes tables as tables or as rows keeps this order.
std::vector<ReadingItem> ReadingOrder(const CPageLayout& page,
                                      const std::vector<PageTable>& tables);

// A table of the page (see TableLayout.h): its rows, each with a cell per column ("" for an
// empty one), and its columns as wide as on the page, in twentieths of a point, narrowed all
// alike where the table would not fit between the sheet's margins.
struct FlowTable {
  std::vector<int> columnWidths;
  std::vector<std::vector<std::string>> rows;
  int halfPoints = 24; // text size of its cells, found as a paragraph's is
  // The runs of each row's cells, and each column's alignment as the page shows it.
  std::vector<std::vector<std::vector<FlowRun>>> cells;
  std::vector<Alignment> columnAlignments;
  int spaceBefore = 0; // twentieths of a point, as a paragraph's
  int rowHeight = 0;   // twentieths of a point, the least height of a row; 0: the text's own
  int indent = 0; // twentieths of a point from the left margin to its left edge (less: before it)
  FlowPlace place; // the indent then from its column's left edge
};

using FlowItem = std::variant<FlowParagraph, FlowTable>;

// The page in reading order as the word processor formats write it: the paragraphs of
// FlowingParagraphs, less the lines that make tables, and each table after the last paragraph
// above it in its column (the last above it at all where none shares its width). Sizes are found
// and shared as FlowingParagraphs does, tables counted alongside the paragraphs.
std::vector<FlowItem> PageFlow(const CPageLayout& page);

// The sheet in twentieths of a point: the picture's size at its resolution, with margins as
// wide as the text left on the paper, within what word processors take.
struct PageGeometry {
  int width = 0;
  int height = 0;
  int marginLeft = 0;
  int marginRight = 0;
  int marginTop = 0;
  int marginBottom = 0;
};
PageGeometry SheetOf(const CPageLayout& page);

} // namespace KOVA::writers
