// SPDX-License-Identifier: GPL-3.0-or-later
// Each format written from hand-built pages and read back by an independent reader.
#include "ocr/engine/CKOVAError.h"
#include "ocr/writers/HtmlDocument.h"
#include "ocr/writers/RtfDocument.h"
#include "tests/ocr/writers/WriterTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace tessavo::test {
namespace {

using KOVA::DOCUMENT_OUTPUT::DocumentFormat;
using ::testing::ElementsAre;

class DocumentFormatsTest : public ::testing::Test {
protected:
  // Two paragraphs of 14-point text and a heading of 20 points; accents, CJK, a character
  // beyond the 16-bit range and the special characters of RTF and XML.
  static PageModel Letter() {
    PageModel page(2480, 3508, 300);
    page.Paragraph({"Grüße aus Köln"}, 20, 300, 300);
    page.Paragraph({"Le café déjà {ouvert} à C:\\temp,", "avec 中文 & 𝄞 <clef> \"sol\"."}, 14, 300,
                   600);
    page.Paragraph({"A word broken at the end of the exam-", "ple line joins again."}, 14, 300,
                   1000);
    return page;
  }

  const KOVA::CKOVA engine_ = KOVA::CKOVA::Create();
  TempDir dir_;
};

const std::vector<std::string> kLetterParagraphs = {
    "Grüße aus Köln",
    "Le café déjà {ouvert} à C:\\temp, avec 中文 & 𝄞 <clef> \"sol\".",
    "A word broken at the end of the example line joins again.",
};

TEST_F(DocumentFormatsTest, TextHasLinesParagraphsAndPagesWithLfOnly) {
  const PageModel second = PageModel().Paragraph({"Seite zwei"}, 12, 300, 300);
  SavePages(dir_ / "letter.txt", DocumentFormat::Text,
            {Letter().Page(engine_), second.Page(engine_)});
  EXPECT_EQ(ReadFile(dir_ / "letter.txt"), "Grüße aus Köln\n"
                                           "\n"
                                           "Le café déjà {ouvert} à C:\\temp,\n"
                                           "avec 中文 & 𝄞 <clef> \"sol\".\n"
                                           "\n"
                                           "A word broken at the end of the exam-\n"
                                           "ple line joins again.\n"
                                           "\f\n"
                                           "Seite zwei\n");
}

TEST_F(DocumentFormatsTest, RtfKeepsParagraphsSizesAndEveryCharacter) {
  SavePages(dir_ / "letter.rtf", DocumentFormat::Rtf, {Letter().Page(engine_)});
  // The reader refuses bytes above 7-bit ASCII, so every other character is escaped.
  const QJsonObject rtf = ReadDocument("rtf", dir_ / "letter.rtf");
  EXPECT_EQ(ParagraphTexts(rtf), kLetterParagraphs);
  const QJsonArray paragraphs = rtf["paragraphs"].toArray();
  EXPECT_EQ(paragraphs[0].toObject()["fs"].toInt(), 40);
  EXPECT_EQ(paragraphs[1].toObject()["fs"].toInt(), 28);
  // An A4 page at 300 dots per inch: 2480 x 3508 pixels are 11904 x 16838 twips.
  const QJsonObject section = rtf["sections"].toArray()[0].toObject();
  EXPECT_EQ(section["pgwsxn"].toInt(), 11904);
  EXPECT_EQ(section["pghsxn"].toInt(), 16838);
}

TEST_F(DocumentFormatsTest, RtfEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"{a}\\b", "\\{a\\}\\\\b"},
      {"tab\there", "tab\\tab here"},
      {"é", "\\u233?"},
      {"中", "\\u20013?"},
      {"\uFFFD", "\\u-3?"},         // above 32767: the signed 16-bit value
      {"𝄞", "\\u-10188?\\u-8930?"}, // U+1D11E as the UTF-16 pair D834 DD1E
      {"bad\xC3", "bad\\u-3?"},     // a cut UTF-8 sequence is a replacement character
  };
  for (const auto& [text, rtf] : cases) EXPECT_EQ(KOVA::writers::RtfText(text), rtf) << text;
}

TEST_F(DocumentFormatsTest, HtmlKeepsParagraphsSizesTablesAndEveryCharacter) {
  PageModel letter = Letter();
  letter.Line(1400, {{300, "Item"}, {900, "Count"}, {1400, "Price"}});
  letter.Line(1500, {{300, "Tea"}, {900, "12"}, {1400, "<3.50>"}});
  letter.Line(1600, {{300, "R&D"}, {900, "40"}, {1400, "8.20"}});
  const PageModel second = PageModel().Paragraph({"שלום עולם"}, 11, 300, 300, false);
  const std::vector<const KOVA::CPageLayout*> layouts = {&letter.Layout(), &second.Layout()};
  WriteFile(dir_ / "letter.html", KOVA::writers::HtmlDocument(layouts));

  const QJsonObject html = ReadDocument("html", dir_ / "letter.html");
  EXPECT_EQ(Str(html["charset"]), "utf-8");
  std::vector<std::string> expected = kLetterParagraphs;
  expected.push_back("שלום עולם");
  EXPECT_EQ(ParagraphTexts(html), expected);
  const QJsonArray paragraphs = html["paragraphs"].toArray();
  ASSERT_EQ(paragraphs.size(), 4);
  EXPECT_EQ(Str(paragraphs[0].toObject()["size"]), "20pt");
  EXPECT_EQ(Str(paragraphs[1].toObject()["size"]), "14pt");
  EXPECT_EQ(Str(paragraphs[1].toObject()["dir"]), "ltr");
  EXPECT_EQ(Str(paragraphs[3].toObject()["size"]), "11pt");
  EXPECT_EQ(Str(paragraphs[3].toObject()["dir"]), "rtl");
  EXPECT_THAT(DocumentTables(html), ElementsAre(ElementsAre(ElementsAre("Item", "Count", "Price"),
                                                            ElementsAre("Tea", "12", "<3.50>"),
                                                            ElementsAre("R&D", "40", "8.20"))));
  EXPECT_EQ(html["page_breaks"].toInt(), 1);
}

TEST_F(DocumentFormatsTest, HtmlEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain é 中", "plain é 中"},
      {"<b>&amp;</b>", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
      {"\"quoted\" 'too'", "&quot;quoted&quot; &#39;too&#39;"},
      {"bell\a", "bell "},            // a control character is a space
      {"bad\xC3", "bad\xEF\xBF\xBD"}, // a cut UTF-8 sequence is a replacement character
  };
  for (const auto& [text, html] : cases) EXPECT_EQ(KOVA::writers::HtmlText(text), html) << text;
}

TEST_F(DocumentFormatsTest, DocxKeepsParagraphsSizesAndPageSize) {
  SavePages(dir_ / "letter.docx", DocumentFormat::Docx, {Letter().Page(engine_)});
  const QJsonObject docx = ReadDocument("docx", dir_ / "letter.docx");
  EXPECT_EQ(ParagraphTexts(docx), kLetterParagraphs);
  const QJsonArray paragraphs = docx["paragraphs"].toArray();
  EXPECT_EQ(paragraphs[0].toObject()["sizes"].toArray()[0].toDouble(), 20.0);
  EXPECT_EQ(paragraphs[1].toObject()["sizes"].toArray()[0].toDouble(), 14.0);
  const QJsonArray sections = docx["sections"].toArray();
  ASSERT_EQ(sections.size(), 1);
  EXPECT_EQ(sections[0].toObject()["width"].toInt(), 11904);
  EXPECT_EQ(sections[0].toObject()["height"].toInt(), 16838);
}

TEST_F(DocumentFormatsTest, EachItemOfAListIsAParagraph) {
  const PageModel page = PageModel().Paragraph(
      {"Steps, read as one paragraph:", "1. Plug the scanner in.", "2) Slide it over", "the page.",
       "\u2022 Save it.", "a) or print it.", "J. R. Smith and 3.5 inches", "stay in the item."},
      12, 300, 300);
  SavePages(dir_ / "list.docx", DocumentFormat::Docx, {page.Page(engine_)});
  // "2) Slide it over" leaves room for "the": the page broke the item's line there on purpose.
  EXPECT_THAT(ParagraphTexts(ReadDocument("docx", dir_ / "list.docx")),
              ElementsAre("Steps, read as one paragraph:", "1. Plug the scanner in.",
                          "2) Slide it over\nthe page.", "\u2022 Save it.",
                          "a) or print it. J. R. Smith and 3.5 inches stay in the item."));
}

TEST_F(DocumentFormatsTest, DocxAndRtfHaveAPageSectionPerPicture) {
  // A scanned strip of 1200 x 600 pixels at 200 dots per inch, then an A4 page; the second page
  // holds no text at all.
  const PageModel strip = PageModel(1200, 600, 200).Paragraph({"first page"}, 12, 100, 100);
  const PageModel empty(2480, 3508, 300);
  const std::vector<KOVA::CPage> pages = {strip.Page(engine_), empty.Page(engine_),
                                          Letter().Page(engine_)};
  SavePages(dir_ / "pages.docx", DocumentFormat::Docx, pages);
  SavePages(dir_ / "pages.rtf", DocumentFormat::Rtf, pages);

  const QJsonArray docx = ReadDocument("docx", dir_ / "pages.docx")["sections"].toArray();
  ASSERT_EQ(docx.size(), 3);
  EXPECT_EQ(docx[0].toObject()["width"].toInt(), 8640);
  EXPECT_EQ(docx[0].toObject()["height"].toInt(), 4320);
  EXPECT_EQ(docx[2].toObject()["width"].toInt(), 11904);
  const QJsonArray rtf = ReadDocument("rtf", dir_ / "pages.rtf")["sections"].toArray();
  ASSERT_EQ(rtf.size(), 3);
  EXPECT_EQ(rtf[0].toObject()["pgwsxn"].toInt(), 8640);
  EXPECT_EQ(rtf[2].toObject()["pghsxn"].toInt(), 16838);

  const std::vector<std::string> texts = ParagraphTexts(ReadDocument("docx", dir_ / "pages.docx"));
  EXPECT_EQ(texts.front(), "first page");
  EXPECT_EQ(texts.back(), kLetterParagraphs.back());
}

TEST_F(DocumentFormatsTest, XlsxHasARowPerLineAndNumbersAsNumbers) {
  PageModel page;
  page.Paragraph({"Price list", "valid from May"}, 14, 300, 300);
  // One line whose words leave wide gaps: three cells.
  page.Line(700, {{300, "Tea"}, {900, "3.50"}, {1500, "007"}});
  page.Line(800, {{300, "Coffee"}, {900, "12"}, {1500, "-4.125"}});
  SavePages(dir_ / "prices.xlsx", DocumentFormat::Xlsx, {page.Page(engine_)});

  const QJsonObject workbook = ReadDocument("xlsx", dir_ / "prices.xlsx");
  ASSERT_EQ(workbook["sheets"].toArray().size(), 1);
  EXPECT_THAT(SheetCells(workbook),
              ElementsAre(ElementsAre("Price list"), ElementsAre("valid from May"),
                          ElementsAre("Tea", "3.5", "007"), ElementsAre("Coffee", "12", "-4.125")));
  // "3.50" stays shown with its two decimals; "007" is text, not the number 7.
  const QJsonArray formats = workbook["sheets"].toArray()[0].toObject()["number_formats"].toArray();
  EXPECT_EQ(Str(formats[2].toArray()[1]), "0.00");
  EXPECT_EQ(Str(formats[3].toArray()[2]), "0.000");
}

TEST_F(DocumentFormatsTest, XlsxPutsPagesOneAfterTheOtherOnOneSheet) {
  const PageModel first = PageModel().Paragraph({"one", "two"}, 12, 300, 300);
  const PageModel second = PageModel().Paragraph({"three"}, 12, 300, 300);
  SavePages(dir_ / "pages.xlsx", DocumentFormat::Xlsx, {first.Page(engine_), second.Page(engine_)});
  const QJsonObject workbook = ReadDocument("xlsx", dir_ / "pages.xlsx");
  ASSERT_EQ(workbook["sheets"].toArray().size(), 1);
  EXPECT_THAT(SheetCells(workbook), ElementsAre(ElementsAre("one"), ElementsAre("two"),
                                                ElementsAre(), ElementsAre("three")));
}

TEST_F(DocumentFormatsTest, TheOperationsFormatIsWrittenWhateverTheExtension) {
  const std::vector<KOVA::CPage> pages = {Letter().Page(engine_)};
  SavePages(dir_ / "letter.pdf", DocumentFormat::Docx, pages);
  SavePages(dir_ / "letter.docx", DocumentFormat::Rtf, pages);
  SavePages(dir_ / "letter", DocumentFormat::Xlsx, pages);
  EXPECT_EQ(ParagraphTexts(ReadDocument("docx", dir_ / "letter.pdf")), kLetterParagraphs);
  EXPECT_EQ(ParagraphTexts(ReadDocument("rtf", dir_ / "letter.docx")), kLetterParagraphs);
  const auto rows = SheetCells(ReadDocument("xlsx", dir_ / "letter"));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_THAT(rows[2], ElementsAre("avec 中文 & 𝄞 <clef> \"sol\"."));
  // Nothing else appears beside them: no extension added, no temporary file left.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.Path()))
    ++files;
  EXPECT_EQ(files, 3u);
}

TEST_F(DocumentFormatsTest, MarkupComesBackAndControlCharactersMakeNoInvalidDocument) {
  using namespace std::string_literals;
  // What a recogniser may hand over at worst. First the characters the formats give a meaning
  // to ("]]>" ends a section of XML; "_xHHHH_" stands for a character in spreadsheet text). Then
  // control characters, which become spaces but for the tab; U+FFFE and U+FFFF, a lone
  // surrogate and bytes that are not UTF-8, which become U+FFFD.
  PageModel page;
  page.Paragraph({"Fish & chips <2> \"hot\" 'n' a]]>b {c} \\d _x0041_ __x004A_ _x00e9"}, 12, 300,
                 300);
  page.Paragraph({"nul\0x bell\x07 cr\r nl\nx tab\tx del\x7F nel\xC2\x85 \xEF\xBF\xBE"
                  " \xEF\xBF\xBF cut\xC3 \xED\xA0\x80 \xFF"s},
                 12, 300, 600);
  const std::vector<std::string> expected = {
      "Fish & chips <2> \"hot\" 'n' a]]>b {c} \\d _x0041_ __x004A_ _x00e9",
      "nul x bell  cr  nl x tab\tx del  nel  \uFFFD \uFFFD cut\uFFFD \uFFFD \uFFFD"};
  const auto path = [&](DocumentFormat format) {
    return dir_ / ("page." + std::to_string(static_cast<int>(format)));
  };
  const std::vector<KOVA::CPage> pages = {page.Page(engine_)};
  for (const auto format :
       {DocumentFormat::Text, DocumentFormat::Rtf, DocumentFormat::Docx, DocumentFormat::Xlsx})
    SavePages(path(format), format, pages);

  EXPECT_EQ(ReadFile(path(DocumentFormat::Text)), expected[0] + "\n\n" + expected[1] + "\n");
  EXPECT_EQ(ParagraphTexts(ReadDocument("rtf", path(DocumentFormat::Rtf))), expected);
  EXPECT_EQ(ParagraphTexts(ReadDocument("docx", path(DocumentFormat::Docx))), expected);
  const QJsonObject workbook = ReadDocument("xlsx", path(DocumentFormat::Xlsx));
  EXPECT_THAT(SheetCells(workbook),
              ElementsAre(ElementsAre(expected[0]), ElementsAre(expected[1])));
  std::vector<std::string> strings;
  for (const QJsonValue text : workbook["strings"].toArray()) strings.push_back(Str(text));
  EXPECT_THAT(strings, ::testing::UnorderedElementsAreArray(expected));
}

TEST_F(DocumentFormatsTest, SizesAndBoxesAtTheEndsOfTheirRangesGiveWhatReadersTake) {
  // A picture as wide as an int at one dot per inch, a text size beyond any, and a block from
  // one end of the int range to the other beside a line of two words.
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  PageModel page(kMax, 1000, 1);
  page.Paragraph({"wide"}, 12, 300, 300);
  page.Line(500, {{300, "a"}, {1000, "b"}});
  KOVA::CBlock& block = page.Edit().blocks[0];
  KOVA::CTextLine& line = block.paragraphs[0].lines[0];
  line.words[0].pointSize = std::numeric_limits<float>::max();
  block.box = block.paragraphs[0].box = line.box = line.words[0].box = {kMin, kMin, kMax, kMax};
  const std::vector<KOVA::CPage> pages = {page.Page(engine_)};
  SavePages(dir_ / "page.rtf", DocumentFormat::Rtf, pages);
  SavePages(dir_ / "page.docx", DocumentFormat::Docx, pages);
  SavePages(dir_ / "page.xlsx", DocumentFormat::Xlsx, pages);

  // The largest sheet and text size word processors take: 22 inches, 1638 points.
  const QJsonObject rtf = ReadDocument("rtf", dir_ / "page.rtf");
  EXPECT_EQ(rtf["sections"].toArray()[0].toObject()["pgwsxn"].toInt(), 31680);
  EXPECT_EQ(rtf["sections"].toArray()[0].toObject()["pghsxn"].toInt(), 31680);
  EXPECT_EQ(rtf["paragraphs"].toArray()[0].toObject()["fs"].toInt(), 3276);
  const QJsonObject docx = ReadDocument("docx", dir_ / "page.docx");
  EXPECT_EQ(docx["sections"].toArray()[0].toObject()["width"].toInt(), 31680);
  EXPECT_EQ(docx["paragraphs"].toArray()[0].toObject()["sizes"].toArray()[0].toDouble(), 1638.0);
  // The block's line shares the height of the other line: one row, where a gap is wide only
  // beside its height.
  EXPECT_THAT(SheetCells(ReadDocument("xlsx", dir_ / "page.xlsx")),
              ElementsAre(ElementsAre("wide", "a b")));
}

TEST_F(DocumentFormatsTest, RefusesWhatCannotBeWritten) {
  using KOVA::CKOVAError;
  using namespace KOVA::DOCUMENT_OUTPUT;
  const CDocumentOutput output = CDocumentOutput::Create(engine_);
  const CTextOutputParameters text = CTextOutputParameters::Create(1);
  const std::vector<KOVA::CPage> notRecognised = {KOVA::CPage::Create(engine_)};
  const std::vector<KOVA::CPage> emptyHandle(1);
  const auto kindOf = [](const std::function<void()>& save) {
    try {
      save();
    } catch (const CKOVAError& error) {
      return error.GetKind();
    }
    return CKOVAError::Kind::EngineFailure;
  };
  EXPECT_EQ(kindOf([&] { output.Save(dir_ / "a.txt", text, nullptr, 0); }),
            CKOVAError::Kind::InvalidArgument);
  EXPECT_EQ(kindOf([&] { output.Save(dir_ / "a.txt", text, notRecognised.data(), 1); }),
            CKOVAError::Kind::InvalidArgument);
  EXPECT_EQ(kindOf([&] { output.Save(dir_ / "a.txt", text, emptyHandle.data(), 1); }),
            CKOVAError::Kind::EmptyHandle);
  EXPECT_EQ(kindOf([&] { output.Save(dir_ / "a.txt", CTextOutputParameters(), nullptr, 0); }),
            CKOVAError::Kind::EmptyHandle);
  EXPECT_EQ(kindOf([&] { CDocumentOutput().Save(dir_ / "a.txt", text, nullptr, 0); }),
            CKOVAError::Kind::EmptyHandle);
  EXPECT_EQ(kindOf([&] {
              const std::vector<KOVA::CPage> pages = {Letter().Page(engine_)};
              output.Save("", text, pages.data(), 1);
            }),
            CKOVAError::Kind::InvalidArgument);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.txt"));
}

} // namespace
} // namespace tessavo::test
