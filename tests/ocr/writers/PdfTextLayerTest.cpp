// SPDX-License-Identifier: GPL-3.0-or-later
// The searchable PDF's invisible text: Chinese and Japanese words joined into runs without the
// renderer's spaces, middle dots where the recogniser read dashes, everything else as the
// renderer wrote it.
#include "ocr/writers/PdfTextLayer.h"
#include "ocr/writers/MixedRaster.h"
#include "ocr/writers/PdfArchive.h"
#include "tests/ocr/engine/EngineTestSupport.h"
#include "tests/ocr/writers/WriterTestSupport.h"
#include "tests/support/PageRenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QString>

#include <leptonica/allheaders.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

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

// A middle dot the recogniser reads as a hyphen is a middle dot in the PDF's text, as in the
// page's layout.
TEST(PdfTextLayer, RecognisedMiddleDotReadsAsItselfFromThePdf) {
  TempDir dir;
  RenderPage({.lines = {"Harbour Street \u00B7 Lindenbridge"}, .pointSize = 12}, dir / "page.png");
  const KOVA::CPage page = RecognisePicture(dir / "page.png", {0});
  ASSERT_THAT(KOVA::PageText(page.GetLayout()), HasSubstr("\u00B7"));
  SavePages(dir / "page.pdf", DocumentFormat::Pdf, {page});
  const QJsonObject pdf = ReadDocument("pdf", dir / "page.pdf");
  const std::string text = Str(pdf["pages"].toArray()[0].toObject()["text"]);
  EXPECT_THAT(text, HasSubstr("Street \u00B7 Lindenbridge"));
}

// The renderer's line "5 · 3" as the recogniser read it ("5 - 3"), its words at x 100, 110 and
// 120 on the baseline 200, 12 points high; the page's layout has a middle dot 2 points wide and
// 4 above the baseline (its box's bottom) at 110.
TEST(PdfTextLayer, DashesTheLayoutMendedToMiddleDotsAreMiddleDotsInTheTextLayer) {
  const std::string line = "BT\n3 Tr 1 0 0 1 100 200 Tm /f-0-0 12 Tf 100 Tz [ <00350020> ] TJ "
                           "10 0 Td 100 Tz [ <DASH> ] TJ 10 0 Td 100 Tz [ <0033> ] TJ \nET\n";
  const auto with = [&](const std::string& dash) {
    std::string text = line;
    text.replace(text.find("DASH"), 4, dash);
    return text;
  };
  const KOVA::writers::TextRun dot{"\u00B7", 110, 204, 2, 12};
  struct Case {
    const char* name;
    std::string dash;
    std::vector<KOVA::writers::TextRun> mended;
    bool mends;
  };
  const Case cases[] = {
      {"hyphen on the dot", "002D0020", {dot}, true},
      {"en dash on the dot", "2013", {dot}, true},
      {"hyphen with no dot there", "002D0020", {{"\u00B7", 300, 204, 2, 12}}, false},
      {"a word with a hyphen in it", "0061002D00620020", {dot}, false},
      {"no dots on the page", "002D0020", {}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string mended = KOVA::writers::MendWords(with(test.dash), test.mended);
    if (!test.mends) {
      EXPECT_EQ(mended, with(test.dash));
      continue;
    }
    const bool spaced = test.dash.size() == 8;
    EXPECT_THAT(mended, HasSubstr(std::string("[ <00B7") + (spaced ? "0020" : "") + "> ] TJ"));
    EXPECT_THAT(mended, HasSubstr("[ <00350020> ] TJ"));
    EXPECT_THAT(mended, HasSubstr("[ <0033> ] TJ"));
    EXPECT_EQ(mended.find(test.dash.substr(0, 4)), std::string::npos);
  }
}

TEST(PdfTextLayer, AFileNotLaidOutAsTheRendererWritesItIsLeftAlone) {
  TempDir dir;
  const std::string odd = "%PDF-1.5\n1 0 obj\n<< /Length 99999 /Filter /FlateDecode >>\nstream\nxx";
  WriteFile(dir / "odd.pdf", odd);
  EXPECT_FALSE(KOVA::writers::RewriteTextLayer(dir / "odd.pdf", {}));
  EXPECT_EQ(ReadFile(dir / "odd.pdf"), odd);
}

// A one-page PDF laid out as the renderer writes it: its picture object 4, the page's content
// (compressed) drawing it and a word.
std::string RendererLikePdf() {
  const std::string content =
      "q 100 0 0 50 0 0 cm /Im1 Do Q\nBT\n3 Tr 1 0 0 1 10 20 Tm /f-0-0 12 Tf 100 Tz [ <0041> ] TJ "
      "\nET\n";
  size_t size = 0;
  l_uint8* packed =
      zlibCompress(reinterpret_cast<const l_uint8*>(content.data()), content.size(), &size);
  const std::string data(reinterpret_cast<const char*>(packed), size);
  lept_free(packed);
  std::vector<std::string> objects = {
      "<<\n  /Type /Catalog\n  /Pages 2 0 R\n>>\n",
      "<<\n  /Type /Pages\n  /Kids [ 3 0 R ]\n  /Count 1\n>>\n",
      "<<\n  /Type /Page\n  /Parent 2 0 R\n  /MediaBox [0 0 100 50]\n  /Contents 5 0 R\n"
      "  /Resources\n  <<\n    /XObject << /Im1 4 0 R >>\n  >>\n>>\n",
      "<<\n  /Length 3\n  /Subtype /Image\n  /Width 1\n  /Height 1\n  /ColorSpace /DeviceGray\n"
      "  /BitsPerComponent 8\n>>\nstream\nabc\nendstream\n",
      "<<\n  /Length " + std::to_string(size) + " /Filter /FlateDecode\n>>\nstream\n" + data +
          "endstream\n",
      "<<\n  /Producer (Tesseract 5)\n  /Title <FEFF0041>\n>>\n"};
  std::string pdf = "%PDF-1.5\n%\xDE\xAD\xBE\xEB\n";
  std::vector<size_t> offsets;
  for (size_t n = 0; n < objects.size(); ++n) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(n + 1) + " 0 obj\n" + objects[n] + "endobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 7\n0000000000 65535 f \n";
  for (const size_t offset : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  return pdf + "trailer\n<<\n  /Size 7\n  /Root 1 0 R\n  /Info 6 0 R\n>>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
}

// The ground, the mask and the ink's colours go in for the renderer's picture; a stream that
// ended without a line break gets one; archival entries need the document's information; and a
// picture for a page the file lacks leaves the file alone.
TEST(PdfTextLayer, FinishingReplacesThePictureWithItsLayersAndAddsTheArchivalEntries) {
  TempDir dir;
  const std::filesystem::path path = dir / "page.pdf";
  auto raster = std::make_shared<KOVA::writers::MixedRaster>();
  raster->background = {"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                        "/DeviceRGB /BitsPerComponent 8",
                        "GRD"};
  raster->mask = {"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true", "M"};
  raster->foreground = KOVA::writers::EncodedImage{
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB "
      "/BitsPerComponent 8",
      "INK"};
  const std::vector<std::shared_ptr<const KOVA::writers::MixedRaster>> pictures = {raster};
  const KOVA::writers::DocumentInfo info{"Brief", "Zoë", "Tessavo", 1700000000};
  KOVA::writers::PdfFinish finish;
  finish.pictures = pictures;
  finish.info = &info;
  finish.archive = true;
  WriteFile(path, RendererLikePdf());
  ASSERT_TRUE(KOVA::writers::FinishPdf(path, finish));
  const std::string pdf = ReadFile(path);
  EXPECT_THAT(pdf, HasSubstr("/XObject << /Im1 4 0 R /Im2 7 0 R /Im3 8 0 R >>"));
  EXPECT_THAT(pdf, HasSubstr("4 0 obj\n<<\n  /Type /XObject /Subtype /Image /Width 1 /Height 1 "
                             "/ColorSpace /DeviceRGB /BitsPerComponent 8\n"
                             "  /Length 3\n>>\nstream\nGRD\nendstream\n"));
  EXPECT_THAT(pdf, HasSubstr("/Mask 7 0 R"));
  EXPECT_THAT(pdf, HasSubstr("/Metadata 9 0 R"));
  EXPECT_THAT(pdf, HasSubstr("/DestOutputProfile 10 0 R"));
  EXPECT_THAT(pdf, HasSubstr("/Author <FEFF005A006F00EB>"));
  EXPECT_THAT(pdf, HasSubstr("/CreationDate (D:20231114221320Z)"));
  EXPECT_THAT(pdf, HasSubstr("<xmp:CreateDate>2023-11-14T22:13:20Z</xmp:CreateDate>"));
  EXPECT_THAT(pdf, HasSubstr("/Size 11"));
  const std::string check = "qpdf --check '" + path.string() + "' > /dev/null";
  EXPECT_EQ(std::system(check.c_str()), 0);
  // The page draws the ground, then the ink's colours through the mask, then its text.
  const std::string content = (dir / "content").string();
  const std::string show =
      "qpdf --show-object=5 --filtered-stream-data '" + path.string() + "' > '" + content + "'";
  ASSERT_EQ(std::system(show.c_str()), 0);
  EXPECT_EQ(ReadFile(content).substr(0, 79), "q 100.000 0 0 50.000 0 0 cm /Im1 Do Q\n"
                                             "q 100.000 0 0 50.000 0 0 cm /Im3 Do Q\nBT\n");

  // A picture for a second page, which the file does not have.
  WriteFile(path, RendererLikePdf());
  const std::vector<std::shared_ptr<const KOVA::writers::MixedRaster>> two = {nullptr, raster};
  finish.pictures = two;
  EXPECT_FALSE(KOVA::writers::FinishPdf(path, finish));
  EXPECT_EQ(ReadFile(path), RendererLikePdf());
  finish.info = nullptr;
  EXPECT_THROW(KOVA::writers::FinishPdf(path, finish), std::logic_error);
}

} // namespace
} // namespace tessavo::test
