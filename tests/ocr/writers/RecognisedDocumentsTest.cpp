// SPDX-License-Identifier: GPL-3.0-or-later
// Documents of pages recognised from rendered pictures, read back by independent readers.
#include "tests/ocr/engine/EngineTestSupport.h"
#include "tests/ocr/writers/WriterTestSupport.h"
#include "tests/support/PageRenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <cmath>
#include <optional>

namespace tessavo::test {
namespace {

using KOVA::DOCUMENT_OUTPUT::DocumentFormat;
using ::testing::ElementsAre;

constexpr int kEnglish = 0;
constexpr int kGerman = 1;
constexpr int kFrench = 2;
constexpr int kChineseSimplified = 49;

std::string SheetText(const QJsonObject& workbook) {
  std::string text;
  for (const auto& row : SheetCells(workbook))
    for (const std::string& cell : row) text += cell + ' ';
  return text;
}

std::string PdfText(const QJsonObject& pdf) {
  std::string text;
  for (const QJsonValue page : pdf["pages"].toArray()) text += Str(page.toObject()["text"]);
  return text;
}

// The text of the document at `path` in `format`, as its reader finds it.
std::string DocumentText(DocumentFormat format, const std::filesystem::path& path) {
  switch (format) {
  case DocumentFormat::Text:
    return ReadFile(path);
  case DocumentFormat::Rtf:
    return JoinLines(ParagraphTexts(ReadDocument("rtf", path)));
  case DocumentFormat::Docx:
    return JoinLines(ParagraphTexts(ReadDocument("docx", path)));
  case DocumentFormat::Xlsx:
    return SheetText(ReadDocument("xlsx", path));
  case DocumentFormat::Pdf:
    return PdfText(ReadDocument("pdf", path));
  }
  return {};
}

const std::pair<DocumentFormat, const char*> kFormats[] = {{DocumentFormat::Text, "txt"},
                                                           {DocumentFormat::Rtf, "rtf"},
                                                           {DocumentFormat::Docx, "docx"},
                                                           {DocumentFormat::Xlsx, "xlsx"},
                                                           {DocumentFormat::Pdf, "pdf"}};

TEST(RecognisedDocuments, EveryFormatKeepsTheAccentsOfTheText) {
  TempDir dir;
  const std::vector<std::string> lines = {"Grüße aus Köln an die schöne Straße.",
                                          "Le café déjà ouvert à Noël, où êtes-vous?"};
  RenderPage({.lines = lines, .pointSize = 14}, dir / "page.png");
  const KOVA::CPage page = RecognisePicture(dir / "page.png", {kGerman, kFrench});
  const std::string expected = NormaliseSpaces(JoinLines(lines));
  for (const auto& [format, extension] : kFormats) {
    const std::filesystem::path path = dir / (std::string("page.") + extension);
    SavePages(path, format, {page});
    const std::string text = NormaliseSpaces(DocumentText(format, path));
    EXPECT_LT(CharacterErrorRate(expected, text), 0.05) << extension << ": " << text;
    for (const char* accented : {"Grüße", "Köln", "Straße", "café", "déjà", "Noël"})
      EXPECT_NE(text.find(accented), std::string::npos) << extension << ": " << accented;
  }
}

TEST(RecognisedDocuments, ChineseComesBackInTheWordProcessorFormatsAndThePdf) {
  TempDir dir;
  const std::vector<std::string> lines = {"中文文本识别测试", "扫描仪把页面变成文件"};
  RenderPage({.lines = lines,
              .pointSize = 16,
              .fontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"},
             dir / "page.png");
  const KOVA::CPage page = RecognisePicture(dir / "page.png", {kChineseSimplified});
  std::string expected;
  for (const std::string& line : lines) expected += line;
  for (const auto& [format, extension] : kFormats) {
    const std::filesystem::path path = dir / (std::string("page.") + extension);
    SavePages(path, format, {page});
    // Recognised Chinese may come with spaces between the characters; they do not count.
    std::string text = DocumentText(format, path);
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
    EXPECT_LT(CharacterErrorRate(expected, text), 0.1) << extension << ": " << text;
  }
}

// Expects every word of `layout` in the PDF page `sheet` (read_document.py) where it stands on
// the picture, at `scale` points a pixel; returns how many there are.
size_t ExpectWordsWhereTheyStand(const KOVA::CPageLayout& layout, const QJsonObject& sheet,
                                 double scale) {
  std::vector<QJsonObject> pdfWords;
  for (const QJsonValue word : sheet["words"].toArray()) pdfWords.push_back(word.toObject());
  size_t placed = 0;
  for (const KOVA::CBlock& block : layout.blocks)
    for (const KOVA::CParagraph& paragraph : block.paragraphs)
      for (const KOVA::CTextLine& line : paragraph.lines)
        for (const KOVA::CWord& word : line.words) {
          const double x = (word.box.left + word.box.right) / 2.0 * scale;
          const double y = (word.box.top + word.box.bottom) / 2.0 * scale;
          const bool found = std::any_of(pdfWords.begin(), pdfWords.end(), [&](const auto& w) {
            return Str(w["text"]) == word.text && w["xMin"].toDouble() <= x &&
                   x <= w["xMax"].toDouble() && w["yMin"].toDouble() <= y &&
                   y <= w["yMax"].toDouble();
          });
          EXPECT_TRUE(found) << word.text;
          placed += found ? 1 : 0;
        }
  return placed;
}

TEST(RecognisedDocuments, ThePdfIsThePictureWithTheTextLayerOverTheWords) {
  TempDir dir;
  // The engine's models folder lacks the PDF font; the system's is used.
  ModelFolder models({"eng", "osd"});
  RenderPage({.lines = EnglishLines(), .pointSize = 14, .dotsPerInch = 200}, dir / "page.png");
  const KOVA::CPage page = RecognisePicture(dir / "page.png", {kEnglish});
  const KOVA::CPageLayout& layout = page.GetLayout();
  ASSERT_EQ(layout.resolution, 200u);
  SavePages(dir / "page.pdf", DocumentFormat::Pdf, {page});

  const QJsonObject pdf = ReadDocument("pdf", dir / "page.pdf");
  const QJsonArray pages = pdf["pages"].toArray();
  ASSERT_EQ(pages.size(), 1);
  // Points are 1/72 inch: the sheet is the picture at its 200 dots per inch.
  const double scale = 72.0 / 200.0;
  const QJsonObject sheet = pages[0].toObject();
  EXPECT_NEAR(sheet["width"].toDouble(), layout.width * scale, 0.5);
  EXPECT_NEAR(sheet["height"].toDouble(), layout.height * scale, 0.5);

  const size_t placed = ExpectWordsWhereTheyStand(layout, sheet, scale);
  EXPECT_GE(placed, 25u);

  // The picture is the whole page at its resolution; black text on white needs one bit.
  const QJsonArray images = pdf["images"].toArray();
  ASSERT_EQ(images.size(), 1);
  const QJsonObject image = images[0].toObject();
  EXPECT_EQ(Str(image["encoding"]), "ccitt");
  EXPECT_EQ(image["width"].toInt(), layout.width);
  EXPECT_EQ(image["height"].toInt(), layout.height);
  EXPECT_EQ(image["x_ppi"].toInt(), 200);
}

// The words of a recognised page in reading order, one space between them.
std::string PageWords(const KOVA::CPage& page) {
  std::string text;
  for (const KOVA::CBlock& block : page.GetLayout().blocks)
    for (const KOVA::CParagraph& paragraph : block.paragraphs)
      for (const KOVA::CTextLine& line : paragraph.lines)
        for (const KOVA::CWord& word : line.words) text += (text.empty() ? "" : " ") + word.text;
  return text;
}

// Paints a smooth patch below the text of the picture at `file`: grey shades, or colours.
void PaintPatch(const std::filesystem::path& file, bool colour) {
  Pix* pix = pixRead(file.c_str());
  ASSERT_NE(pix, nullptr);
  ASSERT_EQ(pixGetDepth(pix), 32);
  const int width = pixGetWidth(pix) - 200;
  const int top = pixGetHeight(pix) - 500;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < width; ++x) {
      const int level = 60 + x * 180 / width;
      if (colour)
        pixSetRGBPixel(pix, 100 + x, top + y, level, 40 + y * 200 / 400, 255 - level);
      else
        pixSetRGBPixel(pix, 100 + x, top + y, level, level, level);
    }
  ASSERT_EQ(pixWrite(file.c_str(), pix, IFF_PNG), 0);
  pixDestroy(&pix);
}

TEST(RecognisedDocuments, EachPdfPageIsStoredAsItsKindNeedsAndReadsTheSameFromItsImage) {
  TempDir dir;
  struct Case {
    const char* name;
    std::optional<bool> patch; // none: text alone; false: a grey patch; true: a colour patch
    const char* color;
    int bits;
    const char* encoding;
  };
  const Case cases[] = {
      {"text", std::nullopt, "gray", 1, "ccitt"},
      {"grey", false, "gray", 8, "jpeg"},
      {"colour", true, "rgb", 8, "jpeg"},
  };
  std::vector<KOVA::CPage> pages;
  for (const Case& c : cases) {
    const std::filesystem::path file = dir / (std::string(c.name) + ".png");
    RenderPage({.lines = EnglishLines(), .pointSize = 12, .height = c.patch ? 1600 : 0}, file);
    if (c.patch) PaintPatch(file, *c.patch);
    pages.push_back(RecognisePicture(file, {kEnglish}));
  }
  SavePages(dir / "pages.pdf", DocumentFormat::Pdf, pages);
  const QJsonObject pdf = ReadDocument("pdf", dir / "pages.pdf");
  const QJsonArray images = pdf["images"].toArray();
  const QJsonArray sheets = pdf["pages"].toArray();
  ASSERT_EQ(images.size(), 3);
  ASSERT_EQ(sheets.size(), 3);
  // Each image decoded as a viewer shows it.
  const std::string extract =
      "pdfimages -png '" + (dir / "pages.pdf").string() + "' '" + (dir / "image").string() + "'";
  ASSERT_EQ(std::system(extract.c_str()), 0);
  for (size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].name);
    const QJsonObject image = images[static_cast<int>(n)].toObject();
    EXPECT_EQ(Str(image["color"]), cases[n].color);
    EXPECT_EQ(image["bits"].toInt(), cases[n].bits);
    EXPECT_EQ(Str(image["encoding"]), cases[n].encoding);
    EXPECT_EQ(image["width"].toInt(), pages[n].GetLayout().width);
    EXPECT_EQ(image["height"].toInt(), pages[n].GetLayout().height);
    // The text layer is still there, and the stored image reads as the page did.
    const std::string words = PageWords(pages[n]);
    EXPECT_EQ(NormaliseSpaces(Str(sheets[static_cast<int>(n)].toObject()["text"])), words);
    const std::filesystem::path stored = dir / ("image-00" + std::to_string(n) + ".png");
    EXPECT_EQ(PageWords(RecognisePicture(stored, {kEnglish})), words);
  }
  // Photos keep the program's JPEG quality.
  const std::string jpeg =
      "pdfimages -j -f 3 '" + (dir / "pages.pdf").string() + "' '" + (dir / "photo").string() + "'";
  ASSERT_EQ(std::system(jpeg.c_str()), 0);
  const std::string quality = "identify -format %Q '" + (dir / "photo-000.jpg").string() + "' > '" +
                              (dir / "quality").string() + "'";
  ASSERT_EQ(std::system(quality.c_str()), 0);
  EXPECT_EQ(ReadFile(dir / "quality"), "85");
}

TEST(RecognisedDocuments, SeveralPicturesMakeOnePagePerPicture) {
  TempDir dir;
  RenderPage({.lines = {"The first page of the letter."}, .pointSize = 14}, dir / "one.png");
  RenderPage({.lines = {"Its second page, scanned coarser."}, .pointSize = 14, .dotsPerInch = 200},
             dir / "two.png");
  const std::vector<KOVA::CPage> pages = {RecognisePicture(dir / "one.png", {kEnglish}),
                                          RecognisePicture(dir / "two.png", {kEnglish})};
  for (const auto& [format, extension] : kFormats)
    SavePages(dir / (std::string("letter.") + extension), format, pages);

  const QJsonArray pdf = ReadDocument("pdf", dir / "letter.pdf")["pages"].toArray();
  ASSERT_EQ(pdf.size(), 2);
  EXPECT_THAT(Str(pdf[0].toObject()["text"]), ::testing::HasSubstr("first page"));
  EXPECT_THAT(Str(pdf[1].toObject()["text"]), ::testing::HasSubstr("second page"));
  EXPECT_NEAR(pdf[1].toObject()["width"].toDouble(), pages[1].GetLayout().width * 72.0 / 200, 0.5);
  EXPECT_EQ(ReadDocument("docx", dir / "letter.docx")["sections"].toArray().size(), 2);
  EXPECT_EQ(ReadDocument("rtf", dir / "letter.rtf")["sections"].toArray().size(), 2);
  const std::string text = ReadFile(dir / "letter.txt");
  EXPECT_LT(text.find("first page"), text.find('\f'));
  EXPECT_GT(text.find("second page"), text.find('\f'));
  const auto rows = SheetCells(ReadDocument("xlsx", dir / "letter.xlsx"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[1].empty());
}

TEST(RecognisedDocuments, AScannedTableLandsInRowsAndColumns) {
  TempDir dir;
  RenderPage({.lines = {"Name       Age      Town", "Anna       31       Graz",
                        "Bert       45       Linz"},
              .pointSize = 14,
              .fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
             dir / "table.png");
  const KOVA::CPage page = RecognisePicture(dir / "table.png", {kEnglish});
  SavePages(dir / "table.xlsx", DocumentFormat::Xlsx, {page});
  EXPECT_THAT(SheetCells(ReadDocument("xlsx", dir / "table.xlsx")),
              ElementsAre(ElementsAre("Name", "Age", "Town"), ElementsAre("Anna", "31", "Graz"),
                          ElementsAre("Bert", "45", "Linz")));
}

TEST(RecognisedDocuments, AScannedTableIsATableInTheWordProcessorFormats) {
  TempDir dir;
  RenderPage({.lines = {"Price list for the spring order", "", "Item       Count     Price",
                        "Pencils    12        3.50", "Paper      40        8.20",
                        "Folders    25        2.75", "", "Please order before the end of May."},
              .pointSize = 14,
              .fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
             dir / "table.png");
  const KOVA::CPage page = RecognisePicture(dir / "table.png", {kEnglish});
  const std::vector<std::vector<std::string>> rows = {{"Item", "Count", "Price"},
                                                      {"Pencils", "12", "3.50"},
                                                      {"Paper", "40", "8.20"},
                                                      {"Folders", "25", "2.75"}};
  for (const char* kind : {"docx", "rtf"}) {
    SCOPED_TRACE(kind);
    const std::filesystem::path path = dir / (std::string("table.") + kind);
    SavePages(path, kind == std::string("docx") ? DocumentFormat::Docx : DocumentFormat::Rtf,
              {page});
    const QJsonObject document = ReadDocument(kind, path);
    EXPECT_THAT(DocumentTables(document), ElementsAre(rows));
    std::vector<std::string> paragraphs = ParagraphTexts(document);
    std::erase(paragraphs, std::string()); // Word's paragraph after a table at the end
    EXPECT_THAT(paragraphs, ElementsAre("Price list for the spring order",
                                        "Please order before the end of May."));
  }
  // The worksheet keeps its rows and columns; the plain text the table's rows, cells apart by tabs.
  SavePages(dir / "table.xlsx", DocumentFormat::Xlsx, {page});
  EXPECT_THAT(SheetCells(ReadDocument("xlsx", dir / "table.xlsx")),
              ElementsAre(ElementsAre("Price list for the spring order"),
                          ElementsAre("Item", "Count", "Price"),
                          ElementsAre("Pencils", "12", "3.5"), ElementsAre("Paper", "40", "8.2"),
                          ElementsAre("Folders", "25", "2.75"),
                          ElementsAre("Please order before the end of May.")));
  SavePages(dir / "table.txt", DocumentFormat::Text, {page});
  EXPECT_THAT(ReadFile(dir / "table.txt"), ::testing::HasSubstr("\n\nItem\tCount\tPrice\nPencils\t12\t3.50\n"));
}

// The cells that Tesseract's page layout left out and a second look found are in the PDF's text
// layer too, over their place on the picture: a search of the PDF finds every quantity.
TEST(RecognisedDocuments, EveryCellOfATableIsInThePdfTextLayer) {
  TempDir dir;
  const std::vector<std::string> quantities = {"12", "1", "250", "40", "6", "100", "8"};
  const std::vector<std::string> items = {"Apples", "Pears",   "Plums", "Cherries",
                                          "Lemons", "Walnuts", "Figs"};
  const std::vector<std::string> prices = {"3.60", "0.45", "7.50", "9.20", "2.10", "15.00", "4.80"};
  std::vector<std::string> lines;
  for (size_t n = 0; n < items.size(); ++n) {
    std::string line = items[n];
    line.resize(10, ' ');
    line += quantities[n];
    line.resize(20, ' ');
    lines.push_back(line + prices[n]);
    lines.push_back("");
  }
  RenderPage({.lines = lines,
              .pointSize = 12,
              .fontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
             dir / "table.png");
  const KOVA::CPage page = RecognisePicture(dir / "table.png", {kEnglish});
  SavePages(dir / "table.pdf", DocumentFormat::Pdf, {page});

  const QJsonObject sheet = ReadDocument("pdf", dir / "table.pdf")["pages"].toArray()[0].toObject();
  const KOVA::CPageLayout& layout = page.GetLayout();
  EXPECT_EQ(ExpectWordsWhereTheyStand(layout, sheet, 72.0 / layout.resolution), 3 * items.size());
  std::vector<std::string> words;
  for (const QJsonValue word : sheet["words"].toArray())
    words.push_back(Str(word.toObject()["text"]));
  for (const std::string& quantity : quantities)
    EXPECT_EQ(std::count(words.begin(), words.end(), quantity), 1) << quantity;
}

TEST(RecognisedDocuments, WritingAgainWritesTheSamePageEvenAfterItsRecogniserWasReused) {
  TempDir dir;
  for (int n = 0; n < 5; ++n)
    RenderPage({.lines = {"Page number " + std::to_string(n) + " of the pile."}, .pointSize = 14},
               dir / ("page" + std::to_string(n) + ".png"));
  const KOVA::CPage first = RecognisePicture(dir / "page0.png", {kEnglish});
  SavePages(dir / "a.pdf", DocumentFormat::Pdf, {first});
  SavePages(dir / "a.docx", DocumentFormat::Docx, {first});
  SavePages(dir / "b.docx", DocumentFormat::Docx, {first});
  EXPECT_EQ(ParagraphTexts(ReadDocument("docx", dir / "a.docx")),
            ParagraphTexts(ReadDocument("docx", dir / "b.docx")));

  // More pages with the same models take the first page's recogniser and its results back.
  std::vector<KOVA::CPage> others;
  for (int n = 1; n < 5; ++n)
    others.push_back(RecognisePicture(dir / ("page" + std::to_string(n) + ".png"), {kEnglish}));
  SavePages(dir / "b.pdf", DocumentFormat::Pdf, {first});
  const QJsonObject a = ReadDocument("pdf", dir / "a.pdf");
  const QJsonObject b = ReadDocument("pdf", dir / "b.pdf");
  EXPECT_THAT(PdfText(b), ::testing::HasSubstr("Page number 0"));
  EXPECT_EQ(PdfText(a), PdfText(b));
  EXPECT_EQ(a["pages"].toArray()[0].toObject()["words"],
            b["pages"].toArray()[0].toObject()["words"]);
}

} // namespace
} // namespace tessavo::test
