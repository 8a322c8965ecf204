// SPDX-License-Identifier: GPL-3.0-or-later
// A letter laid out as on paper comes back from DOCX, RTF and the clipboard's HTML with its
// lines, alignment, spacing, type and table as other programs read them.
#include "ocr/writers/HtmlDocument.h"
#include "tests/ocr/writers/WriterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessavo::test {
namespace {

using KOVA::DOCUMENT_OUTPUT::DocumentFormat;
using ::testing::ElementsAre;

constexpr int kLeft = 300;
// The body's long line ends here, the right edge of the page's text.
const std::string kLong = "Thank you for your order of the fifth of March. We are pleased";
constexpr int kHeight = 60;           // PageModel's line at 12 points
constexpr int kCharacter = kHeight / 2; // and its characters' width
constexpr int kGap = kHeight / 3;

int WidthOf(const std::string& text) {
  int width = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    width += static_cast<int>(end - start) * kCharacter + (start > 0 ? kGap : 0);
    start = end + 1;
  }
  return width;
}

// Words of `text` set from `left` as PageModel sets them.
std::vector<std::pair<int, std::string>> WordsAt(int left, const std::string& text) {
  std::vector<std::pair<int, std::string>> words;
  size_t start = 0;
  int x = left;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    words.emplace_back(x, text.substr(start, end - start));
    x += static_cast<int>(end - start) * kCharacter + kGap;
    start = end + 1;
  }
  return words;
}

void Style(KOVA::CBlock& block, bool bold, bool sans, std::uint32_t colour) {
  for (KOVA::CParagraph& paragraph : block.paragraphs)
    for (KOVA::CTextLine& line : paragraph.lines)
      for (KOVA::CWord& word : line.words) {
        word.bold = bold;
        word.sansSerif = sans;
        word.colour = colour;
      }
}

PageModel Letter() {
  const int right = kLeft + WidthOf(kLong);
  PageModel page;
  page.Line(200, WordsAt(kLeft, "Penrose & Daughters"), 20);
  Style(page.Edit().blocks.back(), true, true, 0x14328C);
  // The address, the date at the right of its first line.
  page.Paragraph({"Ms Jane Ashdown", "Flat 4, 27 Orchard Road", "Lindenbridge"}, 12, kLeft, 500);
  KOVA::CTextLine& first = page.Edit().blocks.back().paragraphs[0].lines[0];
  for (const auto& [x, text] : WordsAt(right - WidthOf("14 March 2024"), "14 March 2024"))
    first.words.push_back(
        {text, {x, first.box.top, x + static_cast<int>(text.size()) * kCharacter, first.box.bottom},
         90, 12});
  first.box.right = right;
  // Two lines of one edge each side, and a short last one: justified. It stands 100 pixels
  // lower than the address's spacing goes on.
  page.Paragraph({kLong, kLong, "in the parcel."}, 12, kLeft, 500 + 3 * 75 + 100);
  // One word of it in bold, one in red italics.
  KOVA::CTextLine& body = page.Edit().blocks.back().paragraphs[0].lines[2];
  body.words[1].bold = true;
  body.words[2].italic = true;
  body.words[2].colour = 0xB41414;
  page.Line(1200, WordsAt(right - WidthOf("Yours sincerely"), "Yours sincerely"));
  // A table whose figures are right-aligned, its header in bold.
  const std::vector<std::vector<std::string>> rows = {
      {"Item", "Quantity", "Total"}, {"Oak shelf", "2", "90.00"}, {"Brass hooks", "12", "18.00"},
      {"Wall plugs", "140", "4.00"}};
  int top = 1400;
  for (const auto& row : rows) {
    std::vector<std::pair<int, std::string>> words = WordsAt(kLeft, row[0]);
    for (const auto& word : WordsAt(1300 - WidthOf(row[1]), row[1])) words.push_back(word);
    for (const auto& word : WordsAt(1900 - WidthOf(row[2]), row[2])) words.push_back(word);
    page.Line(top, words);
    if (top == 1400) Style(page.Edit().blocks.back(), true, false, 0);
    top += 80;
  }
  return page;
}

struct Expected {
  std::string text;
  const char* align;
};

const Expected kParagraphs[] = {
    {"Penrose & Daughters", "left"},
    {"Ms Jane Ashdown\t14 March 2024\nFlat 4, 27 Orchard Road\nLindenbridge", "left"},
    {kLong + " " + kLong + " in the parcel.", "justify"},
    {"Yours sincerely", "right"},
};

class DocumentLookTest : public ::testing::Test {
protected:
  QJsonObject Read(const char* kind) {
    const std::filesystem::path file = dir_ / (std::string("letter.") + kind);
    SavePages(file, std::string(kind) == "docx" ? DocumentFormat::Docx : DocumentFormat::Rtf,
              {Letter().Page(engine_)});
    return ReadDocument(kind, file);
  }

  const KOVA::CKOVA engine_ = KOVA::CKOVA::Create();
  TempDir dir_;
};

// What a run of the reading says: "b" bold, "i" italic, the colour, "sans" for Arial.
std::vector<std::string> RunTypes(const QJsonObject& paragraph) {
  std::vector<std::string> types;
  for (const QJsonValue value : paragraph["runs"].toArray()) {
    const QJsonObject run = value.toObject();
    if (Str(run["text"]).find_first_not_of(" \t") == std::string::npos) continue;
    std::string type = Str(run["text"]) + ":";
    if (run["bold"].toBool()) type += " b";
    if (run["italic"].toBool()) type += " i";
    if (run["font"].isString() && Str(run["font"]) == "Arial") type += " sans";
    if (run["colour"].isString()) type += " " + Str(run["colour"]);
    types.push_back(type);
  }
  return types;
}

TEST_F(DocumentLookTest, DocxAndRtfKeepLinesAlignmentSpacingTypeAndTable) {
  for (const char* kind : {"docx", "rtf"}) {
    SCOPED_TRACE(kind);
    const QJsonObject document = Read(kind);
    QJsonArray paragraphs = document["paragraphs"].toArray();
    // DOCX ends a document whose last item is a table with an empty paragraph.
    if (!paragraphs.isEmpty() && Str(paragraphs.last().toObject()["text"]).empty())
      paragraphs.removeLast();
    ASSERT_EQ(paragraphs.size(), 4) << ::testing::PrintToString(ParagraphTexts(document));
    for (qsizetype n = 0; n < paragraphs.size(); ++n) {
      const QJsonObject paragraph = paragraphs[n].toObject();
      EXPECT_EQ(Str(paragraph["text"]), kParagraphs[n].text);
      EXPECT_EQ(Str(paragraph["align"]), kParagraphs[n].align) << kParagraphs[n].text;
    }
    EXPECT_THAT(RunTypes(paragraphs[0].toObject()),
                ElementsAre("Penrose & Daughters: b sans 14328C"));
    const QJsonObject body = paragraphs[2].toObject();
    EXPECT_THAT(RunTypes(body), ElementsAre(kLong + " " + kLong + " in :", "the : b", "parcel.: i B41414"));
    // The date at a right tab stop on the page's right edge, 1800 pixels right of the margin.
    const QJsonArray tabs = paragraphs[1].toObject()["tabs"].toArray();
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(Str(tabs[0].toObject()["align"]), "right");
    EXPECT_NEAR(tabs[0].toObject()["pos"].toInt(), WidthOf(kLong) * 1440 / 300, 5);
    // The address's lines 75 pixels apart; the body 100 pixels further down.
    EXPECT_NEAR(std::abs(paragraphs[1].toObject()["line"].toDouble()), 75 * 1440 / 300, 5);
    EXPECT_NEAR(body["space_before"].toInt(), 100 * 1440 / 300, 5);

    const QJsonArray tables = document["table_cells"].toArray();
    ASSERT_EQ(tables.size(), 1);
    std::vector<std::string> aligns;
    std::vector<bool> header;
    for (const QJsonValue cell : tables[0].toArray()[1].toArray())
      aligns.push_back(Str(cell.toObject()["align"]));
    for (const QJsonValue cell : tables[0].toArray()[0].toArray())
      header.push_back(cell.toObject()["bold"].toArray()[0].toBool());
    EXPECT_THAT(aligns, ElementsAre("left", "right", "right"));
    EXPECT_THAT(header, ElementsAre(true, true, true));
    const QJsonArray second = tables[0].toArray()[1].toArray();
    EXPECT_FALSE(second[0].toObject()["bold"].toArray()[0].toBool());
  }
}


// A heading, two columns of three lines side by side and a heading below them, which the
// recogniser reads between the two columns' blocks.
PageModel TwoColumns() {
  PageModel page;
  page.Paragraph({"Branches compared"}, 16, kLeft, 300);
  page.Paragraph({"The branch in the old", "town keeps the maps of", "the harbour."}, 12, kLeft, 450);
  page.Paragraph({"Plans for next year"}, 16, kLeft, 800);
  page.Paragraph({"The branch by the", "station lends most of", "the new books."}, 12, 1300, 450);
  return page;
}

TEST_F(DocumentLookTest, DocxAndRtfSetAPassageInColumnsOfASectionOnTheSamePage) {
  for (const char* kind : {"docx", "rtf"}) {
    SCOPED_TRACE(kind);
    const std::filesystem::path file = dir_ / (std::string("columns.") + kind);
    SavePages(file, std::string(kind) == "docx" ? DocumentFormat::Docx : DocumentFormat::Rtf,
              {TwoColumns().Page(engine_)});
    const QJsonObject document = ReadDocument(kind, file);
    EXPECT_THAT(ParagraphTexts(document),
                ElementsAre("Branches compared", "The branch in the old town keeps the maps of the harbour.",
                            "The branch by the station lends most of the new books.",
                            "Plans for next year"));
    const QJsonArray paragraphs = document["paragraphs"].toArray();
    std::vector<std::string> places; // each paragraph's section and whether a column break begins it
    for (const QJsonValue value : paragraphs) {
      const QJsonObject paragraph = value.toObject();
      places.push_back(std::to_string(paragraph["section"].toInt()) +
                       (paragraph["column_break"].toBool() ? " column" : ""));
    }
    EXPECT_THAT(places, ElementsAre("0", "1", "1 column", "2"));
    // The columns and the text below them go on on the heading's page.
    std::vector<std::string> sections;
    for (const QJsonValue value : document["sections"].toArray()) {
      const QJsonObject section = value.toObject();
      sections.push_back(std::to_string(section["columns"].toInt()) +
                         (section["continuous"].toBool() ? " continuous" : ""));
    }
    EXPECT_THAT(sections, ElementsAre("1", "2 continuous", "1 continuous"));
  }
}

// Columns of right-to-left script: the section's columns stand from the right, the first read
// the rightmost.
TEST_F(DocumentLookTest, DocxAndRtfSetTheColumnsOfRightToLeftScriptFromTheRight) {
  PageModel page;
  page.Paragraph({"Branches compared"}, 16, kLeft, 300, false);
  page.Paragraph({"The branch in the old", "town keeps the maps of", "the harbour."}, 12, kLeft,
                 450, false);
  page.Paragraph({"The branch by the", "station lends most of", "the new books."}, 12, 1300, 450,
                 false);
  for (const char* kind : {"docx", "rtf"}) {
    SCOPED_TRACE(kind);
    const std::filesystem::path file = dir_ / (std::string("columns-rtl.") + kind);
    SavePages(file, std::string(kind) == "docx" ? DocumentFormat::Docx : DocumentFormat::Rtf,
              {page.Page(engine_)});
    const QJsonObject document = ReadDocument(kind, file);
    EXPECT_THAT(ParagraphTexts(document),
                ElementsAre("Branches compared",
                            "The branch by the station lends most of the new books.",
                            "The branch in the old town keeps the maps of the harbour."));
    std::vector<std::string> sections;
    for (const QJsonValue value : document["sections"].toArray()) {
      const QJsonObject section = value.toObject();
      sections.push_back(std::to_string(section["columns"].toInt()) +
                         (section["right_to_left"].toBool() ? " from the right" : ""));
    }
    EXPECT_THAT(sections, ElementsAre("1", "2 from the right"));
  }
}

TEST_F(DocumentLookTest, HtmlKeepsTheSameLook) {
  const PageModel letter = Letter();
  const KOVA::CPageLayout* pages[] = {&letter.Layout()};
  const std::string html = KOVA::writers::HtmlDocument(pages);
  for (const char* part :
       {"<span style=\"font-family:Arial,sans-serif;color:#14328c;\"><b>Penrose &amp; "
        "Daughters</b></span>",
        "Ms Jane Ashdown<span style=\"float:right\">14 March 2024</span><br>Flat 4, 27 Orchard "
        "Road<br>Lindenbridge",
        ";text-align:justify", "<b>the </b><span style=\"color:#b41414;\"><i>parcel.</i></span>",
        ";text-align:right\">Yours sincerely</p>", "font-size:12pt;text-align:right\">90.00</td>"})
    EXPECT_NE(html.find(part), std::string::npos) << part << "\n" << html;
}

} // namespace
} // namespace tessavo::test
