// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"
#include "ocr/writers/TableLayout.h"

#include <string>
#include <variant>
#include <vector>

// A recognised page as flowing text for the word processor formats: its paragraphs in reading
// order, each with one size, and the sheet it was printed on.
namespace KOVA::writers {

struct FlowParagraph {
  std::string text;    // UTF-8: the lines joined into one
  int halfPoints = 24; // text size in half points, as both RTF and DOCX state it
  bool rightToLeft = false;
};

// The paragraphs of the page's text blocks (TextParagraphs) in reading order, their lines joined
// by AppendParagraphLine. A paragraph's size is the median of its lines' sizes, and paragraphs of
// nearly the same size share one.
std::vector<FlowParagraph> FlowingParagraphs(const CPageLayout& page);

// A paragraph of the page's text or one of its tables.
using ReadingItem = std::variant<CParagraph, const PageTable*>;

// The page as it is read: the paragraphs of its text blocks (TextParagraphs), less the lines of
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
