// SPDX-License-Identifier: GPL-3.0-or-later
// How recognised words become text: spacing of Chinese and Japanese, lines joined into
// paragraphs, paragraphs told apart and their sizes; on hand-built pages and on rendered ones.
#include "ocr/writers/FlowingText.h"
#include "tests/ocr/engine/EngineTestSupport.h"
#include "tests/ocr/writers/WriterTestSupport.h"
#include "tests/support/PageRenderer.h"

#include <functional>
#include <variant>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessavo::test {
namespace {

using KOVA::DOCUMENT_OUTPUT::DocumentFormat;
using ::testing::ElementsAre;

constexpr int kEnglish = 0;
constexpr int kChineseSimplified = 49;

// Words set one after another at `left`, each the given pixels after the one before, as wide as
// PageModel makes them at 12 points (half the line's height per byte).
std::vector<std::pair<int, std::string>>
Spaced(int left, const std::vector<std::pair<int, std::string>>& gapsAndWords) {
  const int height = PageModel::LineHeight(12);
  std::vector<std::pair<int, std::string>> words;
  int x = left;
  for (const auto& [gap, word] : gapsAndWords) {
    x += gap;
    words.emplace_back(x, word);
    x += static_cast<int>(word.size()) * height / 2;
  }
  return words;
}

// One character a word, as the recogniser reports Chinese, set `gap` pixels apart (a character
// is 90 pixels wide here).
std::vector<std::pair<int, std::string>> Characters(const std::string& text, int gap) {
  std::vector<std::pair<int, std::string>> words;
  for (size_t at = 0; at < text.size(); at += 3) words.push_back({gap, text.substr(at, 3)});
  return words;
}

template <typename T> std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A Chinese line with one wide gap the page has (after the full stop, 58 pixels where the
// characters stand 6 apart and are 60 high), a mixed Chinese and Latin
// line with spaces only where the page has gaps, a Korean line and a Latin line.
PageModel SpacingPage() {
  PageModel page;
  page.Line(300, Spaced(300, Characters("人人生而自由，在尊严和权利上一律平等。", 6) +
                                 std::vector<std::pair<int, std::string>>{{58, "他"}, {6, "们"}}));
  page.Line(
      500,
      Spaced(300, Characters("我们用", 6) + std::vector<std::pair<int, std::string>>{{30, "Linux"},
                                                                                     {30, "系"},
                                                                                     {6, "统"},
                                                                                     {6, "扫"},
                                                                                     {6, "描"},
                                                                                     {3, "PDF"},
                                                                                     {4, "文"},
                                                                                     {6, "件"},
                                                                                     {6, "。"}}));
  page.Line(700, Spaced(300, {{0, "대한민국은"}, {20, "민주공화국이다."}}));
  page.Line(900, Spaced(300, {{0, "Plain"}, {20, "Latin"}, {20, "words."}}));
  return page;
}

const std::vector<std::string> kSpacedLines = {
    "人人生而自由，在尊严和权利上一律平等。 他们",
    "我们用 Linux 系统扫描PDF文件。",
    "대한민국은 민주공화국이다.",
    "Plain Latin words.",
};

TEST(TextFlow, ChineseRunsOnAndOtherScriptsKeepTheirSpacesInEveryFormat) {
  TempDir dir;
  const KOVA::CKOVA engine = KOVA::CKOVA::Create();
  const KOVA::CPage page = SpacingPage().Page(engine);
  SavePages(dir / "page.txt", DocumentFormat::Text, {page});
  SavePages(dir / "page.rtf", DocumentFormat::Rtf, {page});
  SavePages(dir / "page.docx", DocumentFormat::Docx, {page});
  SavePages(dir / "page.xlsx", DocumentFormat::Xlsx, {page});
  EXPECT_EQ(ReadFile(dir / "page.txt"), JoinLines({kSpacedLines[0], "", kSpacedLines[1], "",
                                                   kSpacedLines[2], "", kSpacedLines[3]}));
  EXPECT_EQ(ParagraphTexts(ReadDocument("rtf", dir / "page.rtf")), kSpacedLines);
  EXPECT_EQ(ParagraphTexts(ReadDocument("docx", dir / "page.docx")), kSpacedLines);
  std::vector<std::string> rows;
  for (const auto& row : SheetCells(ReadDocument("xlsx", dir / "page.xlsx")))
    for (const std::string& cell : row) rows.push_back(cell);
  EXPECT_EQ(rows, kSpacedLines);
}

// A line of a hand-built text block: where it starts, how far below the line before, whether
// the recogniser began a paragraph with it.
struct BlockLine {
  std::string text;
  int indent = 0;            // pixels right of the block's left edge
  int extraSpace = 0;        // pixels more than the usual spacing above it
  bool newParagraph = false; // the recogniser's paragraph begins here
};

// One text block of 12-point lines in the recogniser's paragraphs.
KOVA::CPageLayout Block(const std::vector<BlockLine>& lines) {
  PageModel model;
  model.Paragraph({"x"}, 12, 300, 300);
  KOVA::CPageLayout layout = model.Layout();
  KOVA::CBlock& block = layout.blocks.front();
  block.paragraphs.clear();
  const int height = PageModel::LineHeight(12);
  int top = 300;
  for (const BlockLine& line : lines) {
    top += line.extraSpace;
    PageModel one;
    one.Line(
        top, Spaced(300 + line.indent, [&] {
          std::vector<std::pair<int, std::string>> words;
          size_t start = 0;
          while (start <= line.text.size()) {
            size_t end = line.text.find(' ', start);
            if (end == std::string::npos) end = line.text.size();
            words.push_back({start == 0 ? 0 : height / 3, line.text.substr(start, end - start)});
            start = end + 1;
          }
          return words;
        }()));
    if (line.newParagraph || block.paragraphs.empty()) block.paragraphs.emplace_back();
    block.paragraphs.back().lines.push_back(
        one.Layout().blocks.front().paragraphs.front().lines.front());
    top += height * 5 / 4;
  }
  return layout;
}

std::vector<std::string> FlowTexts(const KOVA::CPageLayout& layout) {
  std::vector<std::string> texts;
  for (const auto& paragraph : KOVA::writers::FlowingParagraphs(layout))
    texts.push_back(paragraph.text);
  return texts;
}

// Full lines run to the block's right edge (the longest line); short ones end well before it.
const std::string kFull = "words that fill the line of text up to its right edge";

struct FlowCase {
  const char* what;
  std::vector<BlockLine> lines;
  std::vector<std::string> paragraphs;
};

const FlowCase kFlowCases[] = {
    {"a word divided at the line's end", {{"an exam-"}, {"ple of it"}}, {"an example of it"}},
    {"a compound keeps its hyphen mid-line", {{"a well-known"}, {"term"}}, {"a well-known term"}},
    {"a capital after the hyphen keeps it", {{"Jean-"}, {"Paul wrote"}}, {"Jean-Paul wrote"}},
    {"a digit after the hyphen keeps it", {{"COVID-"}, {"19 cases"}}, {"COVID-19 cases"}},
    {"a capital before the hyphen keeps it", {{"the UNESCO-"}, {"report"}}, {"the UNESCO-report"}},
    {"a dash on its own stays", {{"pages 10 -"}, {"12"}}, {"pages 10 - 12"}},
    {"letters beyond ASCII", {{"die Straßen-"}, {"bahn"}}, {"die Straßenbahn"}},
    {"Cyrillic", {{"при-"}, {"мер"}}, {"пример"}},
    {"a soft hyphen", {{"exam\u00AD"}, {"ple"}}, {"example"}},
    {"Chinese lines join without a space",
     {{"人人生而自由，"}, {"在尊严"}},
     {"人人生而自由，在尊严"}},
    {"Latin lines join with a space", {{kFull}, {"and on"}}, {kFull + " and on"}},
    {"a blank line's gap parts", {{kFull}, {"on", 0, 80}}, {kFull, "on"}},
    {"an indented line begins a paragraph", {{kFull}, {"New", 120}}, {kFull, "New"}},
    {"an indented first line stays with the lines after it",
     {{"First", 120}, {kFull}, {"end"}},
     {"First " + kFull + " end"}},
    {"a numbered item", {{kFull}, {"1. first"}, {"2. second"}}, {kFull, "1. first", "2. second"}},
    {"a lettered item", {{kFull}, {"a) first"}}, {kFull, "a) first"}},
    {"a bullet", {{kFull}, {"\u2022 first"}}, {kFull, "\u2022 first"}},
    {"a hyphen as bullet", {{kFull}, {"- first"}}, {kFull, "- first"}},
    {"an en dash as bullet", {{kFull}, {"\u2013 first"}}, {kFull, "\u2013 first"}},
    {"an item runs on under its text", {{"1. " + kFull}, {"more", 90}}, {"1. " + kFull + " more"}},
    {"the recogniser's break after a full line is mended",
     {{kFull}, {"on", 0, 0, true}},
     {kFull + " on"}},
    {"the recogniser's break after a short line stays",
     {{kFull}, {"end."}, {"Next", 0, 0, true}},
     {kFull + " end.", "Next"}},
    {"an address the recogniser parted line by line is one paragraph of its lines",
     {{kFull},
      {"Ms Jane Ashdown", 0, 80, true},
      {"Flat 4, 27 Orchard Road", 0, 0, true},
      {"Lindenbridge", 0, 0, true},
      {"Dear Ms Ashdown,", 0, 80, true}},
     {kFull, "Ms Jane Ashdown\nFlat 4, 27 Orchard Road\nLindenbridge", "Dear Ms Ashdown,"}},
    {"short lines at another left edge stay apart",
     {{kFull}, {"Ms Jane Ashdown", 0, 80, true}, {"Flat 4", 200, 0, true}},
     {kFull, "Ms Jane Ashdown", "Flat 4"}},
};

TEST(TextFlow, LinesJoinIntoParagraphsAsThePageShowsThem) {
  for (const FlowCase& flow : kFlowCases)
    EXPECT_EQ(FlowTexts(Block(flow.lines)), flow.paragraphs) << flow.what;
}

TEST(TextFlow, PlainTextKeepsTheLinesButPartsTheMendedParagraphs) {
  EXPECT_EQ(
      KOVA::PageText(Block({{kFull}, {kFull, 0, 0, true}, {"an exam-"}, {"ple"}, {"1. item"}})),
      kFull + "\n" + kFull + "\nan exam-\nple\n\n1. item\n");
}

TEST(TextFlow, ParagraphsOfNearlyOneSizeShareItAndHeadingsKeepTheirs) {
  PageModel page;
  page.Paragraph({"Heading"}, 18, 300, 200);
  page.Paragraph({"one", "two", "three"}, 11, 300, 400);
  page.Paragraph({"four", "five"}, 12, 300, 800);
  page.Paragraph({"six"}, 10, 300, 1100);
  page.Paragraph({"seven", "eight"}, 11.5, 300, 1300);
  page.Paragraph({"small print"}, 8, 300, 1600);
  // Within a paragraph, the median line: one line measured 12 among lines of 11.
  KOVA::CParagraph& second = page.Edit().blocks[1].paragraphs.front();
  for (KOVA::CWord& word : second.lines[2].words) word.pointSize = 12;
  std::vector<int> sizes;
  for (const auto& paragraph : KOVA::writers::FlowingParagraphs(page.Layout()))
    sizes.push_back(paragraph.halfPoints);
  EXPECT_THAT(sizes, ElementsAre(36, 22, 22, 22, 22, 16));
}

// Chinese rendered and recognised: the characters come back run together, with no more errors
// than the recogniser's own misreadings of this page (3 of 45 characters, as its text output has
// them), spaces counted as characters.
TEST(TextFlow, RecognisedChineseHasNoSpacesBetweenItsCharacters) {
  TempDir dir;
  const std::vector<std::string> lines = {"人人生而自由，在尊严和权利上一律平等。",
                                          "他们赋有理性和良心，并应以兄弟关系的精神相对待。",
                                          "扫描仪把页面变成文件。"};
  RenderPage({.lines = lines,
              .pointSize = 16,
              .fontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"},
             dir / "page.png");
  const KOVA::CPage page = RecognisePicture(dir / "page.png", {kChineseSimplified});
  std::string text = KOVA::PageText(page.GetLayout());
  std::erase(text, '\n');
  std::string expected;
  for (const std::string& line : lines) expected += line;
  EXPECT_LT(CharacterErrorRate(expected, text), 0.12) << text;
  EXPECT_EQ(text.find(' '), std::string::npos) << text;
}

// Two paragraphs of 11-point text, the second after a blank line: one size throughout, that at
// which the documents' Times New Roman has small letters as high as DejaVu Serif's at 11 points
// (0.547 of its size against 0.459): 13 points.
TEST(TextFlow, RecognisedParagraphsOfOneFontHaveOneSize) {
  TempDir dir;
  RenderPage({.lines = {"The scanner reads a page line by line while the hand moves it",
                        "across the paper, and the program turns the picture into text",
                        "that the user may edit, copy, print or keep as a document.", "",
                        "Every page keeps its paragraphs, and the same letters are of",
                        "the same size in the document as they were on the paper."},
              .pointSize = 11},
             dir / "page.png");
  const KOVA::CPage page = RecognisePicture(dir / "page.png", {kEnglish});
  const std::vector<KOVA::writers::FlowParagraph> paragraphs =
      KOVA::writers::FlowingParagraphs(page.GetLayout());
  ASSERT_EQ(paragraphs.size(), 2U);
  EXPECT_EQ(paragraphs[0].halfPoints, paragraphs[1].halfPoints);
  EXPECT_NEAR(paragraphs[0].halfPoints, 26, 2);
}


// Pages of columns, each block given in the order the recogniser reads it. Columns are blocks of
// three lines, 75 pixels apart at 12 points; a column's first word names it.
PageModel& Column(PageModel& page, const std::string& name, int left, int top,
                  bool leftToRight = true) {
  return page.Paragraph({name + " keeps the history", "of the harbour and the",
                         "letters of merchants"},
                        12, left, top, leftToRight);
}

struct ColumnCase {
  const char* name;
  std::function<PageModel()> page;
  // Each paragraph's first word in reading order, with its passage and column ("Left 1/0").
  std::vector<std::string> expected;
  // Plain text's first words where they differ: it keeps text set apart as a paragraph.
  std::vector<std::string> plain = {};
};

const ColumnCase kColumnCases[] = {
    {"two columns, the heading below read between them",
     [] {
       PageModel page;
       page.Line(300, Spaced(300, {{0, "Branches"}, {20, "compared"}}), 16);
       Column(page, "Left", 300, 450);
       page.Line(800, Spaced(300, {{0, "Plans"}, {20, "ahead"}}), 16);
       Column(page, "Right", 1300, 450);
       return page;
     },
     {"Branches 0/0", "Left 1/0", "Right 1/1", "Plans 0/0"}},
    {"three columns read right to left by the recogniser",
     [] {
       PageModel page;
       Column(page, "Third", 1700, 300);
       Column(page, "First", 300, 300);
       Column(page, "Second", 1000, 300);
       page.Line(700, Spaced(300, {{0, "Below"}}));
       return page;
     },
     {"First 1/0", "Second 1/1", "Third 1/2", "Below 0/0"}},
    {"three columns of right-to-left script are read from the right",
     [] {
       PageModel page;
       Column(page, "Third", 300, 300, false);
       Column(page, "First", 1700, 300, false);
       Column(page, "Second", 1000, 300, false);
       page.Line(700, Spaced(300, {{0, "Below"}}));
       return page;
     },
     {"First 1/2", "Second 1/1", "Third 1/0", "Below 0/0"}},
    {"one column with a date beside the address, which joins the address's line",
     [] {
       PageModel page;
       page.Paragraph({"Ms Jane Ashdown", "Flat 4", "Lindenbridge"}, 12, 300, 300);
       page.Line(300, Spaced(1800, {{0, "14"}, {20, "March"}}));
       Column(page, "Body", 300, 600);
       page.Line(200, Spaced(300, {{0, "Letterhead"}}));
       return page;
     },
     {"Ms 0/0", "Body 0/0", "Letterhead 0/0"},
     {"Ms", "14", "Body", "Letterhead"}},
};

std::string FirstWord(const std::string& text) { return text.substr(0, text.find(' ')); }

TEST(TextFlow, PassagesInColumnsAreReadColumnByColumnBeforeWhatIsBelowThem) {
  for (const ColumnCase& test : kColumnCases) {
    SCOPED_TRACE(test.name);
    const PageModel page = test.page();
    std::vector<std::string> flowed;
    for (const auto& paragraph : KOVA::writers::FlowingParagraphs(page.Layout())) {
      flowed.push_back(FirstWord(paragraph.text) + " " + std::to_string(paragraph.place.passage) +
                       "/" + std::to_string(paragraph.place.column));
    }
    EXPECT_EQ(flowed, test.expected);
    // Plain text reads the same order, text set apart a paragraph of its own there.
    std::vector<std::string> read;
    for (const auto& item : KOVA::writers::ReadingOrder(page.Layout(), {}))
      read.push_back(std::get<KOVA::CParagraph>(item).lines.front().words.front().text);
    std::vector<std::string> expected = test.plain;
    if (expected.empty())
      for (const std::string& entry : test.expected) expected.push_back(FirstWord(entry));
    EXPECT_EQ(read, expected);
  }
}

// A date the recogniser found as a block of its own: beside the address's first line it goes
// after a right tab on that line; alone on its line it stays a right-aligned paragraph.
TEST(TextFlow, ADateInABlockOfItsOwnStandsAtTheRightOfItsLine) {
  PageModel page;
  page.Paragraph({"Penrose and Daughters, the harbour's oldest chandlers"}, 12, 300, 200);
  page.Line(400, Spaced(1850, {{0, "11"}, {20, "March"}}));
  page.Paragraph({"Ms Jane Ashdown", "Flat 4", "Lindenbridge"}, 12, 300, 600);
  page.Line(600, Spaced(1850, {{0, "14"}, {20, "March"}}));
  const auto flow = KOVA::writers::FlowingParagraphs(page.Layout());
  std::vector<std::string> texts;
  for (const auto& paragraph : flow) texts.push_back(paragraph.text);
  EXPECT_THAT(texts, ElementsAre("Penrose and Daughters, the harbour's oldest chandlers",
                                 "11 March", "Ms Jane Ashdown\t14 March\nFlat 4\nLindenbridge"));
  ASSERT_EQ(flow.size(), 3U);
  EXPECT_EQ(flow[1].alignment, KOVA::Alignment::Right);
  EXPECT_EQ(flow[2].alignment, KOVA::Alignment::Left);
  EXPECT_GT(flow[2].rightTab, 0);
}

// A column's paragraphs are indented from their column's left edge, not the sheet's, and the
// columns stand as far apart as on the page.
TEST(TextFlow, ColumnsKeepTheirGutterAndStartAtTheirOwnEdge) {
  PageModel page;
  Column(page, "Left", 300, 300);
  Column(page, "Right", 1300, 300);
  const auto flow = KOVA::writers::FlowingParagraphs(page.Layout());
  ASSERT_EQ(flow.size(), 2U);
  const auto& right = flow[1];
  EXPECT_EQ(right.place.columns, 2);
  // The left column's longest line, "Left keeps the history", ends at 300 + 19 characters of 30
  // pixels and three gaps of 20.
  EXPECT_NEAR(right.place.gutter, (1300 - 930) * 1440 / 300, 5);
  EXPECT_EQ(right.leftIndent, 0);
  EXPECT_EQ(right.spaceBefore, flow[0].spaceBefore);
}

} // namespace
} // namespace tessavo::test
