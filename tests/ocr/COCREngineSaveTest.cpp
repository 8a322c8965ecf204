// SPDX-License-Identifier: GPL-3.0-or-later
// The document operations on the page of the last recognition.
#include "ocr/COCREngine.h"

#include "ocr/engine/CKOVAError.h"
#include "tests/ocr/writers/WriterTestSupport.h"
#include "tests/support/PageRenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tessavo::test {
namespace {

using ::testing::HasSubstr;

constexpr std::int32_t kGermanIndex = 2;

class COCREngineSave : public ::testing::Test {
protected:
  // The save operations write the page that this leaves in engine_, so a test has to call it
  // before it saves.
  void Recognize(const std::string& picture) {
    engine_.Recognize(std::vector<std::int32_t>{kGermanIndex}, dir_ / picture);
  }

  // Declared before engine_, so the engine is destroyed first, while the folder still exists.
  TempDir dir_;
  COCREngine engine_;
};

// Every operation writes its own format into whatever name it is given.
TEST_F(COCREngineSave, EachOperationWritesItsFormatWhateverTheExtension) {
  const std::string text = RenderLines(dir_ / "temp.bmp", {"Grüße aus der Küche"});
  Recognize("temp.bmp");
  engine_.SaveText(dir_ / "text.docx");
  engine_.SaveRtf(dir_ / "rtf.pdf");
  engine_.SaveDocx(dir_ / "docx.xlsx");
  engine_.SaveXlsx(dir_ / "xlsx.txt");
  engine_.SavePdf(dir_ / "pdf.rtf");

  EXPECT_EQ(ReadFile(dir_ / "text.docx"), text);
  EXPECT_THAT(ParagraphTexts(ReadDocument("rtf", dir_ / "rtf.pdf")),
              ::testing::ElementsAre("Grüße aus der Küche"));
  EXPECT_THAT(ParagraphTexts(ReadDocument("docx", dir_ / "docx.xlsx")),
              ::testing::ElementsAre("Grüße aus der Küche"));
  EXPECT_THAT(SheetCells(ReadDocument("xlsx", dir_ / "xlsx.txt")),
              ::testing::ElementsAre(::testing::ElementsAre("Grüße aus der Küche")));
  // The HTML for the clipboard is made in memory.
  WriteFile(dir_ / "page.html", engine_.Html());
  EXPECT_THAT(ParagraphTexts(ReadDocument("html", dir_ / "page.html")),
              ::testing::ElementsAre("Grüße aus der Küche"));
  const QJsonObject pdf = ReadDocument("pdf", dir_ / "pdf.rtf");
  EXPECT_EQ(NormaliseSpaces(Str(pdf["pages"].toArray()[0].toObject()["text"])),
            "Grüße aus der Küche");
}

TEST_F(COCREngineSave, TwoWritesAfterOneRecognitionWriteTheSamePageAndANewOneReplacesIt) {
  RenderLines(dir_ / "first.bmp", {"Erste Seite"});
  const std::string second = RenderLines(dir_ / "second.bmp", {"Zweite Seite"});
  Recognize("first.bmp");
  engine_.SaveText(dir_ / "a.txt");
  engine_.SaveText(dir_ / "b.txt");
  engine_.SaveDocx(dir_ / "a.docx");
  engine_.SaveDocx(dir_ / "b.docx");
  EXPECT_EQ(ReadFile(dir_ / "a.txt"), "Erste Seite\n");
  EXPECT_EQ(ReadFile(dir_ / "a.txt"), ReadFile(dir_ / "b.txt"));
  EXPECT_EQ(ParagraphTexts(ReadDocument("docx", dir_ / "a.docx")),
            ParagraphTexts(ReadDocument("docx", dir_ / "b.docx")));

  Recognize("second.bmp");
  // The name a.txt is used again on purpose: the new page must replace the old file's content, not
  // be added to it.
  engine_.SaveText(dir_ / "a.txt");
  EXPECT_EQ(ReadFile(dir_ / "a.txt"), second);
}

TEST_F(COCREngineSave, FailuresRaiseAndLeaveTheFilesAsTheyWere) {
  // Nothing was recognised yet.
  try {
    engine_.SaveText(dir_ / "early.txt");
    ADD_FAILURE() << "a page was written before any recognition";
  } catch (const KOVA::CKOVAError& error) {
    EXPECT_EQ(error.GetKind(), KOVA::CKOVAError::Kind::EmptyHandle);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "early.txt"));
  try {
    (void)engine_.Html();
    ADD_FAILURE() << "HTML was made before any recognition";
  } catch (const KOVA::CKOVAError& error) {
    EXPECT_EQ(error.GetKind(), KOVA::CKOVAError::Kind::EmptyHandle);
  }

  RenderLines(dir_ / "temp.bmp", {"Nicht geschrieben"});
  Recognize("temp.bmp");
  WriteFile(dir_ / "taken.pdf" / "old.txt", "old");
  const std::vector<std::function<void(const std::filesystem::path&)>> saves = {
      [&](const auto& path) { engine_.SaveText(path); },
      [&](const auto& path) { engine_.SaveRtf(path); },
      [&](const auto& path) { engine_.SaveDocx(path); },
      [&](const auto& path) { engine_.SaveXlsx(path); },
      [&](const auto& path) { engine_.SavePdf(path); }};
  for (const auto& save : saves) {
    for (const std::filesystem::path& target : {dir_ / "missing" / "out", dir_ / "taken.pdf"}) {
      try {
        save(target);
        ADD_FAILURE() << target << " was written";
      } catch (const KOVA::CKOVAError& error) {
        EXPECT_EQ(error.GetKind(), KOVA::CKOVAError::Kind::WriteFailure);
        EXPECT_THAT(error.what(), HasSubstr("cannot write " + target.string() + ": "));
      }
    }
  }
  EXPECT_EQ(ReadFile(dir_ / "taken.pdf" / "old.txt"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

} // namespace
} // namespace tessavo::test
