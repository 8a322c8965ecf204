// SPDX-License-Identifier: GPL-3.0-or-later
// The searchable PDF's invisible text: Chinese and Japanese words joined into runs without the
// renderer's spaces, everything else as the renderer wrote it.
#include "ocr/writers/PdfTextLayer.h"
#include "tests/ocr/engine/EngineTestSupport.h"
#include "tests/ocr/writers/WriterTestSupport.h"
#include "tests/support/PageRenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QString>

namespace tessavo::test {
namespace {

using KOVA::DOCUMENT_OUTPUT::DocumentFormat;
using ::testing::HasSubstr;

constexpr int kChineseSimplified = 49;

// A line as the renderer writes it: 人 and 人 at 15 points, 12 points apart, each 11.04 points
// wide with its space (73.6 % of two half-em glyphs), then the given next word.
std::string Line(const std::string& second, const std::string& third) {
  return "q 384 0 0 120 0 0 cm /Im1 Do Q\nBT\n3 Tr 1 0 0 1 24.48 83.04 Tm /f-0-0 15 Tf 73.6 Tz "
         "[ <4EBA0020> ] TJ " +
         second + " " + third + " \nET\n";
}

// Words added to a page's text are written as the renderer writes a word: invisible, at their
// baseline, stretched over their width with their space (units x size x scale / 200 points).
TEST(PdfTextLayer, AddedWordsAreInvisibleRunsStretchedOverTheirWidth) {
  const std::string page = "q 384 0 0 120 0 0 cm /Im1 Do Q\n";
  const std::vector<KOVA::writers::TextRun> runs = {
      {"40", 100.5, 80.25, 12, 12},        // 3 units at 12 points: 12 = 3 x 12 x 66.667 / 200
      {"\xF0\x9D\x90\x80x", 10, 20, 9, 9}, // a surrogate pair and a letter, with the space
      {"", 1, 1, 1, 1},                    // nothing to write
      {"wide", 1, 1, 0, 10},               // no width: left out
  };
  EXPECT_EQ(KOVA::writers::AddTextRuns(page, runs),
            page + "BT\n3 Tr 1 0 0 1 100.5 80.25 Tm /f-0-0 12 Tf 66.667 Tz [ <003400300020> ] TJ \n"
                   "ET\n"
                   "BT\n3 Tr 1 0 0 1 10 20 Tm /f-0-0 9 Tf 50 Tz [ <D835DC0000780020> ] TJ \nET\n");
}

TEST(PdfTextLayer, NeighbouringChineseWordsMakeOneRunOverTheSameStretch) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<std::string> expected; // in the output, in this order; empty: unchanged
  };
  const Case cases[] = {
      // 人 at 24.48 and 12 points on, 11.04 wide: one run of 3 units, 12 + 11.04 points long.
      {"two characters and a Latin word",
       Line("12 0 Td 73.6 Tz [ <4EBA0020> ] TJ", "30 0 Td 90 Tz [ <00410042> ] TJ"),
       {"1 0 0 1 24.48 83.04 Tm /f-0-0 15 Tf", "102.4 Tz [ <4EBA4EBA0020> ] TJ",
        "42 0 Td 90 Tz [ <00410042> ] TJ"}},
      // A character of a supplementary plane (a surrogate pair) joins as well.
      {"a supplementary character",
       Line("12 0 Td 73.6 Tz [ <D840DC000020> ] TJ", "20 0 Td 50 Tz [ <4E00> ] TJ"),
       {"[ <4EBAD840DC00", "4E00> ] TJ"}},
      {"a Latin word after a character keeps its space",
       Line("12 0 Td 73.6 Tz [ <00410020> ] TJ", "12 0 Td 73.6 Tz [ <4E00> ] TJ"),
       {}},
      {"a gap wider than half a character keeps the space",
       Line("20 0 Td 73.6 Tz [ <4EBA0020> ] TJ", "40 0 Td 73.6 Tz [ <4E00> ] TJ"),
       {}},
      {"another baseline keeps the space",
       Line("12 -3 Td 73.6 Tz [ <4EBA0020> ] TJ", "40 0 Td 73.6 Tz [ <4E00> ] TJ"),
       {}},
      {"another size keeps the space",
       Line("12 0 Td /f-0-0 12 Tf 73.6 Tz [ <4EBA0020> ] TJ", "40 0 Td 73.6 Tz [ <4E00> ] TJ"),
       {}},
      {"an operator the renderer does not write leaves the line alone",
       Line("12 0 Td 73.6 Tz 2 Tc [ <4EBA0020> ] TJ", "40 0 Td 73.6 Tz [ <4E00> ] TJ"),
       {}},
      {"a line without its end is left alone",
       "BT\n3 Tr 1 0 0 1 24 83 Tm /f-0-0 15 Tf 73.6 Tz [ <4EBA0020> ] TJ 12 0 Td 73.6 Tz "
       "[ <4EBA> ] TJ",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string joined = KOVA::writers::JoinCjkWords(c.content);
    if (c.expected.empty()) {
      EXPECT_EQ(joined, c.content);
      continue;
    }
    size_t at = 0;
    for (const std::string& part : c.expected) {
      const size_t found = joined.find(part, at);
      ASSERT_NE(found, std::string::npos) << part << " in\n" << joined;
      at = found + part.size();
    }
    EXPECT_EQ(joined.find("<4EBA0020> ] TJ 12 0 Td"), std::string::npos) << joined;
  }
}

// Chinese and a mixed line rendered, recognised and written as PDF: a reader gets the characters
// run together as the text document has them, the Latin words apart, and each line's text still
// spans the line's words.
TEST(PdfTextLayer, RecognisedChineseReadsWithoutSpacesFromThePdf) {
  TempDir dir;
  RenderPage(
      {.lines = {"人人生而自由，在尊严和权利上一律平等。", "扫描仪 Tessavo 2026 把页面变成文件。"},
       .pointSize = 16,
       .fontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"},
      dir / "page.png");
  const KOVA::CPage page = RecognisePicture(dir / "page.png", {kChineseSimplified});
  SavePages(dir / "page.pdf", DocumentFormat::Pdf, {page});
  const QJsonObject pdf = ReadDocument("pdf", dir / "page.pdf");
  const QJsonObject sheet = pdf["pages"].toArray()[0].toObject();
  const std::string text = Str(sheet["text"]);
  EXPECT_THAT(text, HasSubstr("Tessavo 2026"));
  const QList<uint> characters = QString::fromStdString(text).toUcs4();
  for (qsizetype n = 2; n < characters.size(); ++n) {
    EXPECT_FALSE(characters[n - 1] == ' ' && KOVA::IsCjkCharacter(characters[n - 2]) &&
                 KOVA::IsCjkCharacter(characters[n]))
        << "a space between two characters at " << n << " in " << text;
  }
  // The same characters as the text document, whitespace aside.
  std::string expected = KOVA::PageText(page.GetLayout());
  std::string got = text;
  for (std::string* t : {&got, &expected})
    std::erase_if(*t, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
  EXPECT_EQ(got, expected);

  // The first line's runs begin at its first word and end at its last.
  const KOVA::CTextLine& line = page.GetLayout().blocks.at(0).paragraphs.at(0).lines.at(0);
  const double points = 72.0 / page.GetLayout().resolution;
  double left = 1e9;
  double right = 0;
  for (const QJsonValue& word : sheet["words"].toArray()) {
    const QJsonObject box = word.toObject();
    if (box["yMax"].toDouble() > line.box.bottom * points + 2) continue;
    left = std::min(left, box["xMin"].toDouble());
    right = std::max(right, box["xMax"].toDouble());
  }
  EXPECT_NEAR(left, line.words.front().box.left * points, 1.5);
  // A reader's box of a run leaves out its closing space, which the renderer squeezes into the
  // run's stretch: up to a character (16 points) short of the line's end, never past it.
  EXPECT_LE(right, line.words.back().box.right * points + 1.5);
  EXPECT_GE(right, line.words.back().box.right * points - 16);
}

TEST(PdfTextLayer, AFileNotLaidOutAsTheRendererWritesItIsLeftAlone) {
  TempDir dir;
  const std::string odd = "%PDF-1.5\n1 0 obj\n<< /Length 99999 /Filter /FlateDecode >>\nstream\nxx";
  WriteFile(dir / "odd.pdf", odd);
  EXPECT_FALSE(KOVA::writers::RewriteTextLayer(dir / "odd.pdf", {}));
  EXPECT_EQ(ReadFile(dir / "odd.pdf"), odd);
}

} // namespace
} // namespace tessavo::test
