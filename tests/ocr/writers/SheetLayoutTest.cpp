// SPDX-License-Identifier: GPL-3.0-or-later
// How recognised lines land in worksheet rows and columns.
#include "ocr/writers/SheetLayout.h"
#include "tests/ocr/writers/WriterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessavo::test {
namespace {

using ::testing::ElementsAre;

// Each row as "column:text" entries.
std::vector<std::vector<std::string>> Cells(const PageModel& page) {
  std::vector<std::vector<std::string>> rows;
  for (const KOVA::writers::SheetRow& row : KOVA::writers::SheetRows(page.Layout())) {
    std::vector<std::string> cells;
    for (const KOVA::writers::SheetCell& cell : row.cells)
      cells.push_back(std::to_string(cell.column) + ":" + cell.text);
    rows.push_back(cells);
  }
  return rows;
}

// A table as the recogniser often reads it: each column a block of its own, read column by
// column. Rows are 100 pixels apart, 12-point lines are 60 pixels high.
PageModel ColumnBlocks(const std::vector<std::vector<std::pair<int, std::string>>>& columns,
                       int left = 300) {
  PageModel page;
  int x = left;
  for (const auto& column : columns) {
    for (const auto& [row, text] : column) page.Line(500 + row * 100, {{x, text}});
    x += 600;
  }
  return page;
}

TEST(SheetLayoutTest, ProseGivesOneCellPerLineInReadingOrder) {
  PageModel page;
  page.Paragraph({"First line of text", "second line"}, 12, 300, 300);
  page.Paragraph({"Next paragraph"}, 12, 300, 600);
  EXPECT_THAT(Cells(page),
              ElementsAre(ElementsAre("0:First line of text"), ElementsAre("0:second line"),
                          ElementsAre("0:Next paragraph")));
}

TEST(SheetLayoutTest, AWideGapInALineSplitsCellsANormalSpaceDoesNot) {
  PageModel page;
  // 12 points at 300 dpi: lines 60 pixels high; a gap of 60 pixels or more splits.
  page.Line(300, {{300, "ab"}, {380, "cd"}, {500, "ef"}, {559, "gh"}});
  EXPECT_THAT(Cells(page), ElementsAre(ElementsAre("0:ab cd", "1:ef gh")));
}

TEST(SheetLayoutTest, ColumnBlocksOfATableBecomeRowsAndColumns) {
  const PageModel page = ColumnBlocks({
      {{0, "Name"}, {1, "Anna"}, {2, "Bert"}},
      {{0, "Age"}, {1, "31"}, {2, "45"}},
      {{0, "Town"}, {1, "Graz"}, {2, "Linz"}},
  });
  EXPECT_THAT(Cells(page), ElementsAre(ElementsAre("0:Name", "1:Age", "2:Town"),
                                       ElementsAre("0:Anna", "1:31", "2:Graz"),
                                       ElementsAre("0:Bert", "1:45", "2:Linz")));
}

TEST(SheetLayoutTest, EmptyCellsKeepTheOthersInTheirColumns) {
  // Bert has no age; Carl has only a town.
  const PageModel page = ColumnBlocks({
      {{0, "Name"}, {1, "Anna"}, {2, "Bert"}, {3, "Carl"}},
      {{0, "Age"}, {1, "31"}},
      {{0, "Town"}, {1, "Graz"}, {2, "Linz"}, {3, "Wels"}},
  });
  EXPECT_THAT(Cells(page),
              ElementsAre(ElementsAre("0:Name", "1:Age", "2:Town"),
                          ElementsAre("0:Anna", "1:31", "2:Graz"), ElementsAre("0:Bert", "2:Linz"),
                          ElementsAre("0:Carl", "2:Wels")));
}

TEST(SheetLayoutTest, TextAroundATableStaysInTheFirstColumn) {
  PageModel page = ColumnBlocks({{{0, "Item"}, {1, "Pen"}}, {{0, "Cost"}, {1, "2"}}}, 900);
  page.Paragraph({"Invoice"}, 12, 300, 300);
  page.Paragraph({"Thank you"}, 12, 300, 900);
  EXPECT_THAT(Cells(page), ElementsAre(ElementsAre("0:Invoice"), ElementsAre("0:Item", "1:Cost"),
                                       ElementsAre("0:Pen", "1:2"), ElementsAre("0:Thank you")));
}

TEST(SheetLayoutTest, CellsTheColumnsCannotTellApartKeepTheirOrder) {
  PageModel page;
  // A long first cell reaches under the second column of the row above.
  page.Line(300, {{300, "a"}, {700, "b"}, {1100, "c"}});
  page.Line(400, {{300, "averyveryverylongword"}, {1100, "d"}, {1500, "e"}});
  const auto rows = Cells(page);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_THAT(rows[0], ElementsAre("0:a", "1:b", "2:c"));
  EXPECT_THAT(rows[1], ElementsAre("0:averyveryverylongword", "2:d", "3:e"));

  // Two blocks read over each other: their lines make one row whose cells begin at the same
  // place, which no column start tells apart.
  PageModel overlaid;
  overlaid.Line(300, {{100, "a"}});
  overlaid.Line(310, {{100, "b"}, {700, "c"}});
  overlaid.Line(400, {{100, "d"}, {700, "e"}});
  EXPECT_THAT(Cells(overlaid),
              ElementsAre(ElementsAre("0:a", "1:b", "2:c"), ElementsAre("0:d", "1:e")));
}

TEST(SheetLayoutTest, AnEmptyPageHasNoRows) {
  EXPECT_TRUE(Cells(PageModel()).empty());
}

} // namespace
} // namespace tessavo::test
