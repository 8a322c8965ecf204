// SPDX-License-Identifier: GPL-3.0-or-later
// Documents of pages recognised from rendered pictures, read back by independent readers.
#include "ocr/writers/PdfArchive.h"
#include "tests/ocr/engine/EngineTestSupport.h"
#include "tests/ocr/writers/WriterTestSupport.h"
#include "tests/support/PageRenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <cmath>
#include <ctime>
#include <optional>

namespace tessavo::test {
namespace {

using KOVA::DOCUMENT_OUTPUT::DocumentFormat;
using ::testing::ElementsAre;

// Language numbers as `RecognisePicture` takes them. They go in as a list, so one page can be read
// with several, as the German and French lines below are.
constexpr int kEnglish = 0;
constexpr int kGerman = 1;
constexpr int kFrench = 2;
constexpr int kChineseSimplified = 49;

// A space follows each cell, so neighbouring cells never run into one word. Row ends leave no mark
// of their own and the text ends in a space, so callers normalise or erase whitespace before
// comparing.
std::string SheetText(const QJsonObject& workbook) {
  std::string text;
  for (const auto& row : SheetCells(workbook))
    for (const std::string& cell : row) text += cell + ' ';
  return text;
}

// Nothing is put between two pages: the only separator is what the reader left in a page's own
// text.
std::string PdfText(const QJsonObject& pdf) {
  std::string text;
  for (const QJsonValue page : pdf["pages"].toArray()) text += Str(page.toObject()["text"]);
  return text;
}

// The text of the document at `path` in `format`, as its reader finds it.
std::string DocumentText(DocumentFormat format, const std::filesystem::path& path) {
  // A format without a case drops out of the switch to the empty string, which then fails against
  // the text a test expects. A format added to `kFormats` therefore needs a case here too.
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

// The formats that the tests below loop over, each with the file extension it is saved under. The
// extension also tells the formats apart in failure messages.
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
  // Expected and found text go through the same `NormaliseSpaces`, because the formats differ in
  // how they part lines, cells and pages.
  const std::string expected = NormaliseSpaces(JoinLines(lines));
  for (const auto& [format, extension] : kFormats) {
    const std::filesystem::path path = dir / (std::string("page.") + extension);
    SavePages(path, format, {page});
    const std::string text = NormaliseSpaces(DocumentText(format, path));
    // The error rate alone would let a lost accent pass: "Koln" for "Köln" is one wrong letter in
    // two whole lines. So the accented words are also looked for one by one, letter for letter.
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
  // The lines are joined with nothing between them, to match the found text once its spaces, line
  // ends and form feeds are erased.
  std::string expected;
  for (const std::string& line : lines) expected += line;
  for (const auto& [format, extension] : kFormats) {
    const std::filesystem::path path = dir / (std::string("page.") + extension);
    SavePages(path, format, {page});
    // Recognised Chinese may come with spaces between the characters; they do not count.
    std::string text = DocumentText(format, path);
    // Erasing single bytes cannot damage the Chinese text: in UTF-8 the bytes of a multi-byte
    // character are all 0x80 or above, so none equals a space, line feed or form feed.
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
          // Only the centre of the word's box is tested, so the PDF's box may differ at its edges.
          // A box from 100 to 180 pixels at 0.36 points a pixel has its centre at 140 x 0.36 =
          // 50.4 points. There is no flip of y, so `sheet` must measure it downwards from the top,
          // as the picture does.
          const double x = (word.box.left + word.box.right) / 2.0 * scale;
          const double y = (word.box.top + word.box.bottom) / 2.0 * scale;
          // Text and place must both fit the same PDF word; the same word elsewhere on the sheet
          // does not count.
          const bool found = std::any_of(pdfWords.begin(), pdfWords.end(), [&](const auto& w) {
            return Str(w["text"]) == word.text && w["xMin"].toDouble() <= x &&
                   x <= w["xMax"].toDouble() && w["yMin"].toDouble() <= y &&
                   y <= w["yMax"].toDouble();
          });
          // An EXPECT, so that one missing word is reported by its text and the search goes on
          // with the rest.
          EXPECT_TRUE(found) << word.text;
          // Only words that were found are counted. Callers check the total as well, since a
          // layout without any words would pass the loop with nothing tested.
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
  // The scale below is worked out from a fixed 200 dots per inch, so the sizes and places would
  // mean nothing if the page had another resolution.
  ASSERT_EQ(layout.resolution, 200u);
  SavePages(dir / "page.pdf", DocumentFormat::Pdf, {page});

  const QJsonObject pdf = ReadDocument("pdf", dir / "page.pdf");
  const QJsonArray pages = pdf["pages"].toArray();
  ASSERT_EQ(pages.size(), 1);
  // Points are 1/72 inch: the sheet is the picture at its 200 dots per inch.
  const double scale = 72.0 / 200.0;
  const QJsonObject sheet = pages[0].toObject();
  // Half a point is about 1.4 pixels at this scale, which leaves room for rounding but not for a
  // wrong resolution.
  EXPECT_NEAR(sheet["width"].toDouble(), layout.width * scale, 0.5);
  EXPECT_NEAR(sheet["height"].toDouble(), layout.height * scale, 0.5);

  const size_t placed = ExpectWordsWhereTheyStand(layout, sheet, scale);
  // Guards against an empty or nearly empty layout, for which the word check would have had little
  // to refuse.
  EXPECT_GE(placed, 25u);

  // The picture is the whole page at its resolution; black text on white needs one bit.
  const QJsonArray images = pdf["images"].toArray();
  ASSERT_EQ(images.size(), 1);
  const QJsonObject image = images[0].toObject();
  // CCITT is a fax coding for one-bit pictures, so this also shows that the page was not kept in
  // grey or colour.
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
  // Changes the file in place, so it has to run after `RenderPage` and before the picture is
  // recognised. It returns void because the ASSERT macros need that; a failed one leaves this
  // function only.
  Pix* pix = pixRead(file.c_str());
  ASSERT_NE(pix, nullptr);
  // `pixSetRGBPixel` works on 32-bit pictures only.
  ASSERT_EQ(pixGetDepth(pix), 32);
  // The patch keeps 100 pixels clear at the left, the right and the bottom. In a picture 1600
  // pixels high it covers rows 1100 to 1499, so the text has to end above row 1100.
  const int width = pixGetWidth(pix) - 200;
  const int top = pixGetHeight(pix) - 500;
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < width; ++x) {
      // Multiplying before dividing keeps the ramp smooth in whole numbers: with a width of 1000
      // it runs from 60 at the left through 150 at x = 500 to 239 at the right. In colour, green
      // runs from 40 to 239 down the patch and blue falls as red rises. Three equal channels make
      // the grey patch free of colour although the picture has 32 bits.
      const int level = 60 + x * 180 / width;
      if (colour)
        pixSetRGBPixel(pix, 100 + x, top + y, level, 40 + y * 200 / 400, 255 - level);
      else
        pixSetRGBPixel(pix, 100 + x, top + y, level, level, level);
    }
  // PNG loses nothing, so the recogniser gets exactly the painted pixels. `pixWrite` returns 0 on
  // success.
  ASSERT_EQ(pixWrite(file.c_str(), pix, IFF_PNG), 0);
  pixDestroy(&pix);
}

// Pages of text on plain paper are one bit a pixel; text on shades or colour is stored in layers
// (the ground at half the resolution, the letters' ink in one bit at the full one) from 225 dpi
// on, and below that as one JPEG; a photo without text is its ground alone. Every page reads as
// it did when the PDF is rendered.
TEST(RecognisedDocuments, EachPdfPageIsStoredAsItsKindNeedsAndReadsTheSameRendered) {
  TempDir dir;
  struct Image {
    const char* type;
    const char* color;
    int bits;
    const char* encoding;
    int scale; // the page's pixels per image pixel
  };
  struct Case {
    const char* name;
    std::optional<bool> patch; // none: text alone; false: a grey patch; true: a colour patch
    int dotsPerInch;
    std::vector<Image> images;
    bool text = true;
  };
  const Case cases[] = {
      {"text", std::nullopt, 300, {{"image", "gray", 1, "ccitt", 1}}},
      {"grey", false, 300, {{"image", "gray", 8, "jpeg", 2}, {"stencil", "-", 1, "ccitt", 1}}},
      {"colour", true, 300, {{"image", "rgb", 8, "jpeg", 2}, {"stencil", "-", 1, "ccitt", 1}}},
      {"colour-coarse", true, 200, {{"image", "rgb", 8, "jpeg", 1}}},
      {"photo", true, 300, {{"image", "rgb", 8, "jpeg", 2}}, false},
  };
  std::vector<KOVA::CPage> pages;
  for (const Case& c : cases) {
    const std::filesystem::path file = dir / (std::string(c.name) + ".png");
    RenderPage({.lines = c.text ? EnglishLines() : std::vector<std::string>{},
                .pointSize = 12,
                .dotsPerInch = c.dotsPerInch,
                .width = c.text ? 0 : 1500,
                .height = c.patch ? c.dotsPerInch * 16 / 3 : 0},
               file);
    if (c.patch) PaintPatch(file, *c.patch);
    pages.push_back(RecognisePicture(file, {kEnglish}));
  }
  SavePages(dir / "pages.pdf", DocumentFormat::Pdf, pages);
  const QJsonObject pdf = ReadDocument("pdf", dir / "pages.pdf");
  const QJsonArray images = pdf["images"].toArray();
  const QJsonArray sheets = pdf["pages"].toArray();
  ASSERT_EQ(sheets.size(), static_cast<int>(std::size(cases)));
  int image = 0;
  for (size_t n = 0; n < std::size(cases); ++n) {
    SCOPED_TRACE(cases[n].name);
    const KOVA::CPageLayout& layout = pages[n].GetLayout();
    for (const Image& expected : cases[n].images) {
      ASSERT_LT(image, images.size());
      const QJsonObject stored = images[image++].toObject();
      EXPECT_EQ(stored["page"].toInt(), static_cast<int>(n) + 1);
      EXPECT_EQ(Str(stored["type"]), expected.type);
      EXPECT_EQ(Str(stored["color"]), expected.color);
      EXPECT_EQ(stored["bits"].toInt(), expected.bits);
      EXPECT_EQ(Str(stored["encoding"]), expected.encoding);
      EXPECT_EQ(stored["width"].toInt(), (layout.width + expected.scale - 1) / expected.scale);
      EXPECT_EQ(stored["height"].toInt(), (layout.height + expected.scale - 1) / expected.scale);
    }
    // The text layer is still there, and the page as a viewer shows it reads as the page did.
    const std::string words = PageWords(pages[n]);
    EXPECT_EQ(NormaliseSpaces(Str(sheets[static_cast<int>(n)].toObject()["text"])), words);
    const std::filesystem::path shown = dir / ("shown-" + std::to_string(n));
    const std::string render = "pdftoppm -r " + std::to_string(cases[n].dotsPerInch) + " -f " +
                               std::to_string(n + 1) + " -l " + std::to_string(n + 1) +
                               " -singlefile -png '" + (dir / "pages.pdf").string() + "' '" +
                               shown.string() + "'";
    ASSERT_EQ(std::system(render.c_str()), 0);
    EXPECT_EQ(PageWords(RecognisePicture(shown.string() + ".png", {kEnglish})), words);
  }
  EXPECT_EQ(image, images.size());
  // Photos and grounds keep the program's JPEG quality.
  for (const int page : {3, 4}) {
    const std::filesystem::path photo = dir / ("photo" + std::to_string(page));
    const std::string jpeg = "pdfimages -j -f " + std::to_string(page) + " -l " +
                             std::to_string(page) + " '" + (dir / "pages.pdf").string() + "' '" +
                             photo.string() + "'";
    ASSERT_EQ(std::system(jpeg.c_str()), 0);
    const std::string quality = "identify -format %Q '" + photo.string() + "-000.jpg' > '" +
                                (dir / "quality").string() + "'";
    ASSERT_EQ(std::system(quality.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "quality"), "85");
  }
}

// "D:20240314091500Z" as XMP writes it, "2024-03-14T09:15:00Z".
std::string XmpDate(const std::string& pdfDate) {
  if (pdfDate.size() != 17 || !pdfDate.starts_with("D:") || pdfDate.back() != 'Z') return "?";
  const std::string d = pdfDate.substr(2);
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) + "T" + d.substr(8, 2) + ":" +
         d.substr(10, 2) + ":" + d.substr(12, 2) + "Z";
}

// Debian has no PDF/A validator: the rules of PDF/A-2b that a writer can break are checked one
// by one (read_document.py pdfa), on a document with a layered page and a one-bit page, whose
// title and author need escaping in XML and UTF-16 in the document information.
TEST(RecognisedDocuments, APdfForArchivingIsPdfA2bWithItsMetadataAndAnSrgbIntent) {
  TempDir dir;
  const std::filesystem::path colour = dir / "colour.png";
  RenderPage({.lines = EnglishLines(), .pointSize = 12, .height = 1600}, colour);
  PaintPatch(colour, true);
  RenderPage({.lines = {"The second page of the letter."}, .pointSize = 14}, dir / "text.png");
  const std::vector<KOVA::CPage> pages = {RecognisePicture(colour, {kEnglish}),
                                          RecognisePicture(dir / "text.png", {kEnglish})};
  const std::string title =
      "Brief & <Notiz> an Frau Ashdown \xE2\x80\x93 M\xC3\xA4rz \xF0\x9F\x93\x9C";
  const std::string author = "Zo\xC3\xAB O'Brien";
  const KOVA::DOCUMENT_OUTPUT::CDocumentOutput output =
      KOVA::DOCUMENT_OUTPUT::CDocumentOutput::Create(KOVA::CKOVA::Create());
  for (const bool archival : {true, false}) {
    SCOPED_TRACE(archival ? "PDF/A" : "plain PDF");
    const std::filesystem::path file = dir / (archival ? "archive.pdf" : "plain.pdf");
    auto parameters = KOVA::DOCUMENT_OUTPUT::CPdfOutputParameters::Create(
        KOVA::DOCUMENT_OUTPUT::CPdfOutputParameters::kPictureWithText,
        KOVA::DOCUMENT_OUTPUT::CPdfOutputParameters::kDefaultVersion);
    parameters.SetTitle(title);
    parameters.SetAuthor(author);
    parameters.SetArchival(archival);
    const std::time_t before = std::time(nullptr);
    output.Save(file, parameters, pages.data(), pages.size());
    const std::time_t after = std::time(nullptr);
    const QJsonObject pdfa = ReadDocument("pdfa", file);

    // Every PDF written here: readable, fonts embedded, nothing transparent, rendered by
    // Ghostscript, the document information complete.
    EXPECT_TRUE(pdfa["qpdf_check"].toBool());
    EXPECT_TRUE(pdfa["binary_comment"].toBool());
    EXPECT_TRUE(pdfa["eol_before_endstream"].toBool());
    EXPECT_TRUE(pdfa["trailer_id"].toBool());
    EXPECT_LE(Str(pdfa["header"]), "%PDF-1.7");
    const QJsonArray fonts = pdfa["fonts"].toArray();
    ASSERT_EQ(fonts.size(), 2); // the text layer's font, on each page
    for (const QJsonValue font : fonts) EXPECT_TRUE(font.toObject()["embedded"].toBool());
    EXPECT_TRUE(pdfa["transparency"].toArray().isEmpty());
    EXPECT_EQ(pdfa["ghostscript"].toObject()["status"].toInt(), 0);
    EXPECT_EQ(Str(pdfa["ghostscript"].toObject()["messages"]), "");
    const QJsonObject info = pdfa["info"].toObject();
    EXPECT_EQ(Str(info["Title"]), title);
    EXPECT_EQ(Str(info["Author"]), author);
    EXPECT_EQ(Str(info["Producer"]), "Tessavo");
    const std::string created = Str(info["CreationDate"]);
    EXPECT_EQ(Str(info["ModDate"]), created);
    EXPECT_GE(XmpDate(created), XmpDate(KOVA::writers::PdfDate(before)));
    EXPECT_LE(XmpDate(created), XmpDate(KOVA::writers::PdfDate(after)));

    // PDF/A-2b's own: the identification and the same information in XMP, uncompressed, and
    // the device colours defined as sRGB by a profile that a colour manager reads as such.
    const QJsonObject xmp = pdfa["xmp"].toObject();
    const QJsonArray intents = pdfa["output_intents"].toArray();
    if (!archival) {
      EXPECT_TRUE(xmp.isEmpty());
      EXPECT_TRUE(intents.isEmpty());
      continue;
    }
    EXPECT_EQ(Str(xmp["pdfaid:part"]), "2");
    EXPECT_EQ(Str(xmp["pdfaid:conformance"]), "B");
    EXPECT_FALSE(pdfa["metadata_filtered"].toBool());
    EXPECT_EQ(Str(xmp["dc:title"]), title);
    EXPECT_EQ(Str(xmp["dc:creator"]), author);
    EXPECT_EQ(Str(xmp["xmp:CreateDate"]), XmpDate(created));
    EXPECT_EQ(Str(xmp["xmp:ModifyDate"]), XmpDate(created));
    EXPECT_EQ(Str(xmp["pdf:Producer"]), "Tessavo");
    EXPECT_EQ(Str(xmp["xmp:CreatorTool"]), Str(info["Creator"]));
    ASSERT_EQ(intents.size(), 1);
    const QJsonObject intent = intents[0].toObject();
    EXPECT_EQ(Str(intent["S"]), "/GTS_PDFA1");
    EXPECT_EQ(Str(intent["identifier"]), "sRGB IEC61966-2.1");
    EXPECT_EQ(intent["N"].toInt(), 3);
    EXPECT_EQ(Str(intent["colour_space"]), "RGB ");
    EXPECT_EQ(intent["version"].toInt(), 2);
    EXPECT_EQ(Str(intent["description"]), "sRGB IEC61966-2.1");
    EXPECT_LE(intent["largest_colour_error"].toInt(100), 1);
  }
}

TEST(RecognisedDocuments, SeveralPicturesMakeOnePagePerPicture) {
  TempDir dir;
  RenderPage({.lines = {"The first page of the letter."}, .pointSize = 14}, dir / "one.png");
  // A resolution of its own for the second page shows that a sheet's size comes from its own page:
  // 1700 pixels at 200 dots per inch make 612 points.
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
  // A form feed parts the pages. Without one, `find` returns `npos`, the largest value, and the
  // second comparison fails.
  EXPECT_LT(text.find("first page"), text.find('\f'));
  EXPECT_GT(text.find("second page"), text.find('\f'));
  const auto rows = SheetCells(ReadDocument("xlsx", dir / "letter.xlsx"));
  // One row for the line of each page, and an empty row between the two pages.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[1].empty());
}

TEST(RecognisedDocuments, AScannedTableLandsInRowsAndColumns) {
  TempDir dir;
  // The columns are lined up with spaces, starting at characters 0, 11 and 20 in all three lines.
  // That holds in the picture only with a fixed-width font; a proportional one would shift them.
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
  // The empty lines set the table apart from the sentences above and below it, which must come
  // back as paragraphs and not as table rows.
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
    // `kind` is a `const char*`; comparing it with a `std::string` compares the letters and not
    // the pointers.
    SavePages(path, kind == std::string("docx") ? DocumentFormat::Docx : DocumentFormat::Rtf,
              {page});
    const QJsonObject document = ReadDocument(kind, path);
    // One element in the matcher means exactly one table: a table split in two fails, as does a
    // sentence drawn into it as a row.
    EXPECT_THAT(DocumentTables(document), ElementsAre(rows));
    std::vector<std::string> paragraphs = ParagraphTexts(document);
    std::erase(paragraphs, std::string()); // Word's paragraph after a table at the end
    EXPECT_THAT(paragraphs, ElementsAre("Price list for the spring order",
                                        "Please order before the end of May."));
  }
  // The worksheet keeps its rows and columns; the plain text its lines.
  SavePages(dir / "table.xlsx", DocumentFormat::Xlsx, {page});
  // Prices lose a closing zero, 3.50 coming back as 3.5, while 2.75 stays as it is. The blank
  // lines of the picture make no rows.
  EXPECT_THAT(SheetCells(ReadDocument("xlsx", dir / "table.xlsx")),
              ElementsAre(ElementsAre("Price list for the spring order"),
                          ElementsAre("Item", "Count", "Price"),
                          ElementsAre("Pencils", "12", "3.5"), ElementsAre("Paper", "40", "8.2"),
                          ElementsAre("Folders", "25", "2.75"),
                          ElementsAre("Please order before the end of May.")));
  SavePages(dir / "table.txt", DocumentFormat::Text, {page});
  // The line ends on both sides make this a whole line, with the wide gaps between columns reduced
  // to single spaces.
  EXPECT_THAT(ReadFile(dir / "table.txt"), ::testing::HasSubstr("\nPencils 12 3.50\n"));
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
    // `resize` pads with spaces, so quantities start at character 10 and prices at 20: "Apples", 4
    // spaces, "12", 8 spaces, "3.60". It would cut an item longer than 10 characters; the longest
    // here, "Cherries", has 8.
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
  // Seven rows of three cells make 21 words. A cell missing from the layout lowers the count, and
  // a cell read as two words raises it.
  EXPECT_EQ(ExpectWordsWhereTheyStand(layout, sheet, 72.0 / layout.resolution), 3 * items.size());
  std::vector<std::string> words;
  for (const QJsonValue word : sheet["words"].toArray())
    words.push_back(Str(word.toObject()["text"]));
  // Whole words are compared, so "1" is not found in "12" or "15.00", and no quantity is also a
  // price. A count of 0 means a lost cell, 2 a cell written twice.
  for (const std::string& quantity : quantities)
    EXPECT_EQ(std::count(words.begin(), words.end(), quantity), 1) << quantity;
}

TEST(RecognisedDocuments, WritingAgainWritesTheSamePageEvenAfterItsRecogniserWasReused) {
  TempDir dir;
  for (int n = 0; n < 5; ++n)
    RenderPage({.lines = {"Page number " + std::to_string(n) + " of the pile."}, .pointSize = 14},
               dir / ("page" + std::to_string(n) + ".png"));
  const KOVA::CPage first = RecognisePicture(dir / "page0.png", {kEnglish});
  // This copy has to be written before the other pages are recognised, as it is what `b.pdf` is
  // held against.
  SavePages(dir / "a.pdf", DocumentFormat::Pdf, {first});
  SavePages(dir / "a.docx", DocumentFormat::Docx, {first});
  // Two files written in a row from one page show that writing leaves the page's content as it
  // was.
  SavePages(dir / "b.docx", DocumentFormat::Docx, {first});
  EXPECT_EQ(ParagraphTexts(ReadDocument("docx", dir / "a.docx")),
            ParagraphTexts(ReadDocument("docx", dir / "b.docx")));

  // More pages with the same models take the first page's recogniser and its results back.
  std::vector<KOVA::CPage> others;
  // The pages stay in `others`, so `first` is written again while four later pages of the same
  // language are alive.
  for (int n = 1; n < 5; ++n)
    others.push_back(RecognisePicture(dir / ("page" + std::to_string(n) + ".png"), {kEnglish}));
  SavePages(dir / "b.pdf", DocumentFormat::Pdf, {first});
  const QJsonObject a = ReadDocument("pdf", dir / "a.pdf");
  const QJsonObject b = ReadDocument("pdf", dir / "b.pdf");
  // Equal texts alone would not do, as both files could be empty or hold another page; this ties
  // `b.pdf` to the first page.
  EXPECT_THAT(PdfText(b), ::testing::HasSubstr("Page number 0"));
  EXPECT_EQ(PdfText(a), PdfText(b));
  // The words carry their boxes, so this compares places as well as text.
  EXPECT_EQ(a["pages"].toArray()[0].toObject()["words"],
            b["pages"].toArray()[0].toObject()["words"]);
}

} // namespace
} // namespace tessavo::test
