// SPDX-License-Identifier: GPL-3.0-or-later
// Which rows of a recognised page make a table in the word processor formats, and where the
// tables stand among the paragraphs.
#include "ocr/writers/TableLayout.h"
#include "ocr/writers/FlowingText.h"
#include "ocr/writers/TextDocument.h"
#include "tests/ocr/writers/WriterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessavo::test {
namespace {

using ::testing::ElementsAre;
using Rows = std::vector<std::vector<std::string>>;

// The words of cells that begin where given: {x, "a few words"}; 12-point words as PageModel
// sets them, 30 pixels a character and 20 apart, so a cell's words stay in one cell.
std::vector<std::pair<int, std::string>>
Cells(const std::vector<std::pair<int, std::string>>& cells) {
  // Splits at each space by hand, since PageModel::Line wants a left edge per word. {300, "Blue
  // pencils"} gives {300, "Blue"} and, after 4 * 30 + 20 pixels, {440, "pencils"}, which ends at
  // 650.
  std::vector<std::pair<int, std::string>> words;
  for (const auto& [left, text] : cells) {
    int x = left;
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find(' ', at);
      // The last word has no space after it, so it runs to the end of the text; at then becomes
      // size + 1, which ends the loop.
      if (end == std::string::npos) end = text.size();
      words.emplace_back(x, text.substr(at, end - at));
      // These 30 and 20 are half and a third of the 60-pixel height PageModel gives a 12-point
      // line. Lines of another size need other steps, or the words would overlap or drift into
      // separate cells.
      x += static_cast<int>(end - at) * 30 + 20;
      at = end + 1;
    }
  }
  return words;
}

// Keeps the cell texts alone, so a test compares rows without naming positions or widths.
std::vector<Rows> Tables(const KOVA::CPageLayout& layout) {
  std::vector<Rows> tables;
  for (const KOVA::writers::PageTable& table : KOVA::writers::PageTables(layout))
    tables.push_back(table.rows);
  return tables;
}

// The flow as "paragraph text" entries and "table" entries of its rows, cells joined by '|'.
std::vector<std::string> Flow(const KOVA::CPageLayout& layout) {
  std::vector<std::string> items;
  for (const KOVA::writers::FlowItem& item : KOVA::writers::PageFlow(layout)) {
    if (const auto* paragraph = std::get_if<KOVA::writers::FlowParagraph>(&item)) {
      items.push_back(paragraph->text);
      continue;
    }
    std::string table = "table";
    // An item that is not a paragraph has to be a table; std::get throws on anything else, which
    // fails the test instead of hiding a new kind of item.
    for (const auto& row : std::get<KOVA::writers::FlowTable>(item).rows) {
      table += " [";
      // An empty cell still gets its separator, so a row without its middle cell reads
      // [Folders||2.75] and a lost column shows up in the comparison.
      for (size_t c = 0; c < row.size(); ++c) table += (c > 0 ? "|" : "") + row[c];
      table += "]";
    }
    items.push_back(table);
  }
  return items;
}

// A price list between a heading and a closing paragraph; each row a line with wide gaps.
PageModel PriceList() {
  PageModel page;
  page.Paragraph({"Price list for the spring order"}, 12, 300, 300);
  // Each Line call adds a block of its own, so the rows reach the layout as four separate blocks,
  // which have to be gathered into one table. The widest first cell ends at 650, well short of the
  // next column at 900.
  page.Line(500, Cells({{300, "Item"}, {900, "Count"}, {1400, "Price"}}));
  page.Line(600, Cells({{300, "Blue pencils"}, {900, "12"}, {1400, "3.50"}}));
  page.Line(700, Cells({{300, "Paper"}, {900, "40"}, {1400, "8.20"}}));
  // No word stands at 900 here; the price has to stay in the third column and not move up into the
  // second.
  page.Line(800, Cells({{300, "Folders"}, {1400, "2.75"}}));
  page.Paragraph({"Please order before the end of the month."}, 12, 300, 1000);
  return page;
}

TEST(TableLayoutTest, RowsOfCellsInCommonColumnsMakeATableBetweenTheParagraphs) {
  const PageModel page = PriceList();
  const Rows rows = {{"Item", "Count", "Price"},
                     {"Blue pencils", "12", "3.50"},
                     {"Paper", "40", "8.20"},
                     {"Folders", "", "2.75"}};
  EXPECT_THAT(Tables(page.Layout()), ElementsAre(rows));
  EXPECT_THAT(Flow(page.Layout()),
              ElementsAre("Price list for the spring order",
                          "table [Item|Count|Price] [Blue pencils|12|3.50] [Paper|40|8.20] "
                          "[Folders||2.75]",
                          "Please order before the end of the month."));

  // Columns as wide as on the page at 300 dpi: 600 and 500 pixels, the last its widest cell
  // ("Price", 150 pixels, 720 twips) with room for a type 15 % wider, between the cells' margins
  // of 108 twips each side.
  const auto flow = KOVA::writers::PageFlow(page.Layout());
  const auto& table = std::get<KOVA::writers::FlowTable>(flow[1]);
  EXPECT_THAT(table.columnWidths, ElementsAre(2880, 2400, 1044));
  EXPECT_EQ(table.halfPoints, std::get<KOVA::writers::FlowParagraph>(flow[0]).halfPoints);
}

TEST(TableLayoutTest, ATableInTheFirstOfTwoColumnsFollowsTheTextAboveItInItsColumn) {
  PageModel page;
  page.Paragraph({"Prices for the spring", "order are listed below."}, 12, 300, 300);
  page.Paragraph({"Opening hours are from nine to five", "every day except Sunday."}, 12, 1300,
                 300);
  // The rows are added after the right column's paragraph, so the flow cannot simply follow the
  // order of the blocks: the table has to come before the opening hours.
  page.Line(600, Cells({{300, "Pens"}, {700, "2.10"}}));
  page.Line(700, Cells({{300, "Ink"}, {700, "4.80"}}));
  page.Line(800, Cells({{300, "Paper"}, {700, "8.20"}}));
  EXPECT_THAT(Flow(page.Layout()),
              ElementsAre("Prices for the spring order are listed below.",
                          "table [Pens|2.10] [Ink|4.80] [Paper|8.20]",
                          "Opening hours are from nine to five every day except Sunday."));
}

TEST(TableLayoutTest, ColumnsReadAsBlocksOfTheirOwnMakeATableToo) {
  // The recogniser often reads each column of a table as a block, column by column; a row of
  // one cell between two full ones keeps its empty cells.
  PageModel page;
  const std::vector<std::vector<std::pair<int, std::string>>> columns = {
      {{0, "Name"}, {1, "Anna"}, {2, "Bert"}, {3, "Carl"}},
      {{0, "Age"}, {1, "31"}, {3, "52"}},
      {{0, "Town"}, {1, "Graz"}, {3, "Wels"}}};
  // The columns begin at 300, 900 and 1500, and rows are matched by height alone. Carl's three
  // cells, all at top 800, are the fourth, seventh and tenth blocks added.
  int x = 300;
  for (const auto& column : columns) {
    for (const auto& [row, text] : column) page.Line(500 + row * 100, {{x, text}});
    x += 600;
  }
  EXPECT_THAT(Tables(page.Layout()), ElementsAre(Rows{{"Name", "Age", "Town"},
                                                      {"Anna", "31", "Graz"},
                                                      {"Bert", "", ""},
                                                      {"Carl", "52", "Wels"}}));
}

TEST(TableLayoutTest, PlainTextHasATableRowByRowInItsPlaceAmongTheParagraphs) {
  const auto text = [](const PageModel& page) {
    const std::vector<const KOVA::CPageLayout*> pages = {&page.Layout()};
    return KOVA::writers::TextDocument(pages);
  };
  EXPECT_EQ(text(PriceList()), "Price list for the spring order\n"
                               "\n"
                               "Item\tCount\tPrice\n"
                               "Blue pencils\t12\t3.50\n"
                               "Paper\t40\t8.20\n"
                               "Folders\t\t2.75\n"
                               "\n"
                               "Please order before the end of the month.\n");

  // The recogniser read the table column by column, as blocks of their own, and the heading
  // above it last: the text still reads as the page does. A tab in a cell would shift the cells
  // after it into the next column.
  PageModel columns;
  columns.Line(500, {{300, "Name"}}).Line(600, {{300, "Anna"}}).Line(700, {{300, "Bert"}});
  columns.Line(500, {{900, "Age"}}).Line(600, {{900, "31"}}).Line(700, {{900, "4\t5"}});
  columns.Paragraph({"Members of the club"}, 12, 300, 300);
  columns.Paragraph({"Two more joined in May."}, 12, 300, 900);
  EXPECT_EQ(text(columns), "Members of the club\n"
                           "\n"
                           "Name\tAge\n"
                           "Anna\t31\n"
                           "Bert\t4 5\n"
                           "\n"
                           "Two more joined in May.\n");
}

TEST(TableLayoutTest, RowsWithABlankLineBetweenThemMakeOneTable) {
  PageModel page;
  page.Line(500, Cells({{300, "Item"}, {900, "Count"}, {1400, "Price"}}));
  page.Line(700, Cells({{300, "Pears"}, {900, "1"}, {1400, "0.45"}}));
  page.Line(900, Cells({{300, "Plums"}, {900, "250"}, {1400, "7.50"}}));
  EXPECT_THAT(Tables(page.Layout()), ElementsAre(Rows{{"Item", "Count", "Price"},
                                                      {"Pears", "1", "0.45"},
                                                      {"Plums", "250", "7.50"}}));
}

TEST(TableLayoutTest, TextThatOnlyLooksTabularIsNoTable) {
  struct Case {
    const char* name;
    PageModel page;
  };
  // Each case is added with an empty page that is then filled in place through cases.back().
  std::vector<Case> cases;
  cases.push_back({"prose", PageModel()});
  cases.back().page.Paragraph({"Dear Ms Berger, thank you for your letter of the", "fourth of May.",
                               "We will send the books next week."},
                              12, 300, 300);
  cases.push_back({"a heading with its page number", PageModel()});
  cases.back().page.Line(300, Cells({{300, "Chapter One"}, {1800, "5"}}));
  cases.back().page.Paragraph(
      {"It was a bright cold day in April, and the clocks", "were striking thirteen."}, 12, 300,
      400);
  cases.push_back({"a single line of two words", PageModel()});
  cases.back().page.Line(300, Cells({{300, "Vienna,"}, {1800, "May 4"}}));
  cases.push_back({"prose with chance gaps in different places", PageModel()});
  // Both lines have a gap wide enough to split them (810 to 950 here, 1010 to 1200 below), but the
  // second cells begin 250 pixels apart.
  cases.back().page.Line(300,
                         Cells({{300, "The parcel we sent"}, {950, "last week has come back"}}));
  cases.back().page.Line(380, Cells({{300, "because the address on it"}, {1200, "was wrong."}}));
  cases.push_back({"prose with chance gaps in one place", PageModel()});
  // Now both second cells begin at 950, so aligned starts over two lines must not be enough to
  // make a table.
  cases.back().page.Line(300,
                         Cells({{300, "The parcel we sent"}, {950, "last week came back to us"}}));
  cases.back().page.Line(
      380, Cells({{300, "as the address on it"}, {950, "was wrong and we are sorry"}}));
  cases.push_back({"two rows far apart", PageModel()});
  cases.back().page.Line(300, Cells({{300, "Vienna,"}, {1800, "May 4"}}));
  // 600 pixels below the row before, three times the step that still makes one table in the
  // blank-line test.
  cases.back().page.Line(900, Cells({{300, "Signed"}, {1800, "A. Berger"}}));
  cases.push_back({"a letterhead: the sender left, the date and reference right", PageModel()});
  // Three rows of two aligned cells, the same shape as the table of pens, ink and paper above that
  // is accepted, so the number of rows and columns cannot settle it.
  cases.back().page.Line(300, Cells({{300, "Anna Novak"}, {1700, "Vienna, 4 May"}}));
  cases.back().page.Line(380, Cells({{300, "Hauptstrasse 12"}, {1700, "Ref: 117"}}));
  cases.back().page.Line(460, Cells({{300, "1010 Vienna"}, {1700, "Tel: 5550"}}));
  cases.push_back({"two rows of two cells", PageModel()});
  cases.back().page.Line(300, Cells({{300, "Place, date"}, {900, "Signature"}}));
  cases.back().page.Line(380, Cells({{300, "Vienna, 4 May"}, {900, "A. Novak"}}));
  cases.push_back({"two columns of prose", PageModel()});
  cases.back().page.Paragraph(
      {"The first column of the page", "runs on in lines of prose", "that are long enough"}, 12,
      300, 300);
  cases.back().page.Paragraph(
      {"and the second column is set", "beside it at the same height", "in lines just as long"}, 12,
      1300, 300);
  for (const Case& c : cases) {
    EXPECT_THAT(Tables(c.page.Layout()), ElementsAre()) << c.name;
    // rfind from position 0 matches only at the start of the item, where Flow writes the word for
    // a table; prose that has it further on does not count.
    for (const std::string& item : Flow(c.page.Layout()))
      EXPECT_EQ(item.rfind("table", 0), std::string::npos) << c.name;
  }
}

TEST(TableLayoutTest, ATableTheRecogniserFoundIsOneEvenWhereItsColumnsAreRagged) {
  PageModel page;
  page.Line(500, Cells({{300, "Monday"}, {700, "closed"}}));
  page.Line(600, Cells({{300, "Tuesday to Friday"}, {1000, "9 to 17"}}));
  // The recogniser's table block holds both lines.
  KOVA::CPageLayout& layout = page.Edit();
  // The second line's paragraph has to be copied into the first block before pop_back destroys the
  // block that holds it.
  layout.blocks[0].paragraphs.push_back(layout.blocks[1].paragraphs[0]);
  layout.blocks.pop_back();
  layout.blocks[0].kind = KOVA::CBlock::Kind::Table;
  // The cells begin at 300, 700 and 1000, which makes three columns; each row fills two of them
  // and gets an empty text for the third.
  EXPECT_THAT(Tables(layout),
              ElementsAre(Rows{{"Monday", "closed", ""}, {"Tuesday to Friday", "", "9 to 17"}}));
  // Found by rows alone, the second row's first cell reaches under the first's second.
  layout.blocks[0].kind = KOVA::CBlock::Kind::Text;
  // "Tuesday to Friday" runs from 300 to 790, past the 700 where "closed" begins. Only the block's
  // kind has changed since the check before, so the kind alone makes the difference.
  EXPECT_THAT(Tables(layout), ElementsAre());
}

// The recogniser's table block takes in the address above an invoice's table and a note below
// it: those lines of one cell stay text around the table, the address's lines one paragraph.
TEST(TableLayoutTest, LinesOfOneCellAtTheEdgesOfATableBlockAreNotItsRows) {
  PageModel page;
  page.Line(300, Cells({{300, "Bill to:"}}));
  page.Line(400, Cells({{300, "Orchard Garden Centre"}}));
  page.Line(500, Cells({{300, "Description"}, {1200, "Hours"}, {1600, "Amount"}}));
  page.Line(600, Cells({{300, "Hedge cutting"}, {1200, "6"}, {1600, "168.00"}}));
  page.Line(700, Cells({{300, "Lawn care"}, {1200, "4"}, {1600, "100.00"}}));
  page.Line(800, Cells({{300, "Thank you."}}));
  KOVA::CPageLayout& layout = page.Edit();
  for (size_t n = 1; n < layout.blocks.size(); ++n)
    layout.blocks[0].paragraphs.push_back(layout.blocks[n].paragraphs[0]);
  layout.blocks.resize(1);
  layout.blocks[0].kind = KOVA::CBlock::Kind::Table;
  EXPECT_THAT(Tables(layout), ElementsAre(Rows{{"Description", "Hours", "Amount"},
                                               {"Hedge cutting", "6", "168.00"},
                                               {"Lawn care", "4", "100.00"}}));
  EXPECT_THAT(Flow(layout), ElementsAre("Bill to:\nOrchard Garden Centre",
                                        "table [Description|Hours|Amount] [Hedge cutting|6|168.00] "
                                        "[Lawn care|4|100.00]",
                                        "Thank you."));
}

} // namespace
} // namespace tessavo::test
