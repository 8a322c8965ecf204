// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ConvertTool.h"

#include "base/SettingsStore.h"
#include "base/Trace.h"
#include "ocr/COCREngine.h"
#include "ocr/engine/internal/RecognizerPool.h"
#include "scansim/HandPass.h"
#include "tests/ocr/engine/EngineTestSupport.h"
#include "tests/ocr/writers/WriterTestSupport.h"
#include "tests/support/PageRenderer.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <new>
#include <span>
#include <sstream>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#include <sys/stat.h>

namespace tessavo::tools {
namespace {

using test::TempDir;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// The language's number as it is stored in the settings; --lang takes the same numbers, as in
// "1,2" below.
constexpr std::int32_t kGermanIndex = 2;

class ConvertToolTest : public ::testing::Test {
protected:
  int Run(const std::vector<std::string>& arguments) {
    // Both streams are emptied first, so the checks after a call see the messages of that run
    // alone. Tests that call RunConvertTool directly must clear them themselves when they run it
    // more than once.
    out.str("");
    err.str("");
    return RunConvertTool(arguments, {&settings, out, err});
  }

  std::string Path(const std::string& name) const { return (dir / name).string(); }

  // Stores `index` as the one recognition language, as the settings dialog does.
  void StoreLanguage(std::int32_t index) {
    // The list is stored as a count and numbered entries; with a count of 1, entry 0 is the whole
    // list.
    settings.WriteProfileInt(kSettingsSection, "OCRScanLanguageCount", 1);
    settings.WriteProfileInt(kSettingsSection, "OCRScanLanguage0", index);
  }

  TempDir dir;
  MemorySettingsStore settings;
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(ConvertToolTest, WrongUsageIsExplained) {
  test::WriteFile(dir / "page.png", "not looked at");
  const struct {
    std::vector<std::string> arguments;
    const char* message;
  } cases[] = {
      {{}, "no output document given (-o OUT)"},
      {{"-o", Path("out.docx")}, "no picture given"},
      {{"-o"}, "option -o needs a file name"},
      {{"-o", Path("out.docx"), "--format", "doc", Path("page.png")}, "unknown format \"doc\""},
      {{"-o", Path("out.docx"), "--format"}, "option --format needs"},
      {{"-o", Path("out.docx"), "--colour", Path("page.png")}, "unknown option \"--colour\""},
      {{"-o", Path("out.docx"), "--lang", "Klingon", Path("page.png")},
       "unknown recognition language \"Klingon\""},
      {{"-o", Path("out.docx"), "--lang", "English (USA),,German", Path("page.png")},
       "unknown recognition language \"\""},
      {{"-o", Path("out.docx"), "--lang", "0", Path("page.png")}, // names no language
       "unknown recognition language \"0\""},
      {{"-o", Path("out.docx"), "--lang", "1,2,3,4,5,6,10,11,12", Path("page.png")},
       "at most 8 recognition languages"},
      {{"-o", Path("out.docx"), Path("page.png"), "--jobs"},
       "option --jobs needs a number of pages from 1 to 32"},
      {{"-o", Path("out.docx"), "--jobs", "0", Path("page.png")},
       "option --jobs takes a number of pages from 1 to 32, not \"0\""},
      {{"-o", Path("out.docx"), "-j", "33", Path("page.png")},
       "option -j takes a number of pages from 1 to 32, not \"33\""},
      {{"-o", Path("out.docx"), "--jobs", "-2", Path("page.png")}, "not \"-2\""},
      {{"-o", Path("out.docx"), "--jobs", "2x", Path("page.png")}, "not \"2x\""},
      {{"-o", Path("out.docx"), "--jobs", "", Path("page.png")}, "not \"\""},
      // Values in the same argument, as other tools take them.
      {{"-o", Path("out.docx"), "-j0", Path("page.png")},
       "option -j takes a number of pages from 1 to 32, not \"0\""},
      {{"-o", Path("out.docx"), "--jobs=", Path("page.png")}, "option --jobs takes"},
      {{"--output=", Path("page.png")}, "option --output needs a file name"},
      {{"-o", Path("out.docx"), "--format=doc", Path("page.png")}, "unknown format \"doc\""},
      {{"--help=please"}, "option --help takes no value"},
      {{"-o", Path("out.docx"), "-x4", Path("page.png")}, "unknown option \"-x4\""},
      {{"-o", Path("out.docx"), "--pdfa", Path("page.png")}, "option --pdfa is for PDF documents"},
      {{"-o", Path("out.pdf"), "--format", "txt", "--pdfa", Path("page.png")},
       "out.pdf is written as plain text"},
      {{"-o", Path("out.pdf"), "--pdfa=yes", Path("page.png")}, "option --pdfa takes no value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.arguments), kConvertUsage) << c.message;
    EXPECT_THAT(err.str(), HasSubstr(c.message));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.docx"));

  EXPECT_EQ(Run({"--help"}), kConvertWritten);
  EXPECT_THAT(out.str(), HasSubstr("Usage: tessavo-convert -o OUT"));
  EXPECT_THAT(out.str(), HasSubstr("-j, --jobs N"));
  EXPECT_EQ(Run({"--list-languages"}), kConvertWritten);
  EXPECT_THAT(out.str(), HasSubstr("\n1\tEnglish (USA)\n"));
}

// Writes `lines` rendered as a JPEG and returns its bytes.
std::string RenderedJpeg(const std::filesystem::path& dir, const std::vector<std::string>& lines) {
  const std::string png = (dir / "rendered.png").string();
  const std::string jpeg = (dir / "rendered.jpg").string();
  test::RenderLines(png, lines);
  FIBITMAP* picture = FreeImage_Load(FIF_PNG, png.c_str(), 0);
  EXPECT_NE(picture, nullptr);
  EXPECT_TRUE(FreeImage_Save(FIF_JPEG, picture, jpeg.c_str(), 0));
  FreeImage_Unload(picture);
  return test::ReadFile(jpeg);
}

TEST_F(ConvertToolTest, AnUnreadablePictureStopsBeforeAnythingIsWritten) {
  test::RenderLines(dir / "good.png", {"A good page"});
  test::WriteFile(dir / "text.png", "a text file, not a picture");
  std::filesystem::create_directory(dir / "folder.png");
  std::filesystem::create_symlink("loop.png", dir / "loop.png");
  ASSERT_EQ(::mkfifo(Path("fifo.png").c_str(), 0600), 0); // read, it would never end
  const std::string jpeg = RenderedJpeg(dir.Path(), {"Most of this page never arrived", "at all"});
  test::WriteFile(dir / "cut.jpg", jpeg.substr(0, jpeg.size() / 3));
  test::WriteFile(dir / "dot.ppm", std::string("P6\n1 1\n255\n\xFF\xFF\xFF", 14));
  test::WriteFile(dir / "out.txt", "the old document");
  const struct {
    const char* picture;
    const char* reason;
  } cases[] = {
      {"missing.png", "the file does not exist"},
      {"folder.png", "it is a folder"},
      {"fifo.png", "it is not a regular file"},
      {"text.png", "it is not a picture of a type that can be read"},
      {"loop.png", "its symbolic links form a loop"},
      {"text.png/page.png", "a part of its path is not a folder"},
      {"cut.jpg", "its picture data is missing or cut short"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run({"-o", Path("out.txt"), Path("good.png"), Path(c.picture)}),
              kConvertUnreadablePicture);
    EXPECT_THAT(err.str(),
                HasSubstr("cannot read the picture " + Path(c.picture) + ": " + c.reason));
  }
  // A picture too small to hold a line of print: told as such, not in Leptonica's words.
  EXPECT_EQ(Run({"-o", Path("out.txt"), Path("dot.ppm")}), kConvertUnreadablePicture);
  EXPECT_THAT(err.str(), HasSubstr("cannot recognise " + Path("dot.ppm") +
                                   ": the picture is 1 x 1 pixels, too small to hold a line of "
                                   "text (at least 32 pixels a side)"));
  EXPECT_EQ(test::ReadFile(dir / "out.txt"), "the old document");
}

TEST_F(ConvertToolTest, AColourPictureWithoutColourIsKeptAndRecognisedAsGrey) {
  // 35 pixels a row: grey rows are padded to 36 bytes, colour rows hold 105.
  const auto ppm = [](bool oneColouredPixel) {
    std::string picture = "P6\n35 33\n255\n";
    for (int y = 0; y < 33; ++y)
      for (int x = 0; x < 35; ++x) {
        const auto level = static_cast<char>(x * 7 + y);
        picture += std::string(3, level);
      }
    if (oneColouredPixel) picture[picture.size() - 1] = '\x01';
    return picture;
  };
  test::WriteFile(dir / "grey.ppm", ppm(false));
  test::WriteFile(dir / "colour.ppm", ppm(true));
  const struct {
    const char* picture;
    int bitsPerPixel;
    int pitch;
  } cases[] = {{"grey.ppm", 8, 36}, {"colour.ppm", 24, 108}};
  for (const auto& c : cases) {
    KOVA::PicturePixels seen;
    std::vector<std::uint8_t> topRow;
    RunConvertTool({"-o", Path("out.txt"), Path(c.picture)},
                   {&settings, out, err,
                    [&](COCREngine&, std::span<const std::int32_t>,
                        const KOVA::PicturePixels& picture) {
                      seen = picture;
                      // Bottom row first: the picture's top row is the last in memory.
                      const std::uint8_t* top =
                          picture.bits + static_cast<std::ptrdiff_t>(picture.height - 1) *
                                             picture.pitch;
                      topRow.assign(top, top + picture.width * picture.bitsPerPixel / 8);
                      throw KOVA::CKOVAError(KOVA::CKOVAError::Kind::EngineFailure, "seen");
                    }});
    EXPECT_EQ(seen.bitsPerPixel, c.bitsPerPixel) << c.picture;
    EXPECT_EQ(seen.pitch, c.pitch) << c.picture;
    EXPECT_EQ(seen.width, 35);
    EXPECT_TRUE(seen.bottomUp);
    ASSERT_EQ(topRow.size(), static_cast<size_t>(35 * c.bitsPerPixel / 8));
    for (int x = 0; x < 35; ++x)
      EXPECT_EQ(topRow[static_cast<size_t>(x * c.bitsPerPixel / 8)], x * 7) << c.picture;
  }
}

TEST_F(ConvertToolTest, AnOutputThatWouldReplaceAPictureIsRefused) {
  test::WriteFile(dir / "in.png", "stands for a picture");
  test::WriteFile(dir / "other.png", "stands for another picture");
  std::filesystem::create_symlink(dir / "in.png", dir / "link.txt");
  const std::string picture = test::ReadFile(dir / "in.png");
  const struct {
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {{"-o", Path("in.png"), Path("in.png")}, "it is also the picture"},
      {{"-o", (dir / "." / "in.png").string(), Path("other.png"), Path("in.png")},
       "it is also the picture"},
      {{"-o", Path("link.txt"), Path("in.png")}, "it is also the picture"},
      {{"-o", Path("in.png"), Path("link.txt")}, "it is also the picture"},
      // Not there yet: the same name is the same file.
      {{"-o", Path("new.txt"), Path("sub/../new.txt")}, "it is also the picture"},
      // "-o *.png": the first picture became the output.
      {{"-o", Path("in.png"), Path("other.png")}, "it is a picture"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.arguments), kConvertUsage) << c.arguments[1];
    EXPECT_THAT(err.str(), HasSubstr("will not write " + c.arguments[1] + ": " + c.reason));
  }
  EXPECT_EQ(test::ReadFile(dir / "in.png"), picture);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.txt"));
}

// Every picture of a multi-page file is a page of the document, in the file's order, and each
// page is read and checked on its own when its turn comes.
TEST_F(ConvertToolTest, EveryPageOfAMultiPageTiffBecomesAPage) {
  const std::vector<std::string> texts = {"First page of the file", "Second page here",
                                          "Third and last"};
  const std::string tiff = Path("pages.tif");
  FIMULTIBITMAP* file = FreeImage_OpenMultiBitmap(FIF_TIFF, tiff.c_str(), TRUE, FALSE);
  ASSERT_NE(file, nullptr);
  for (const std::string& text : texts) {
    test::RenderLines(dir / "one.png", {text});
    FIBITMAP* page = FreeImage_Load(FIF_PNG, Path("one.png").c_str(), 0);
    FreeImage_AppendPage(file, page);
    FreeImage_Unload(page);
  }
  ASSERT_TRUE(FreeImage_CloseMultiBitmap(file, 0));
  test::RenderLines(dir / "after.png", {"A page after them"});

  ASSERT_EQ(Run({"-o", Path("out.txt"), "--jobs", "2", tiff, Path("after.png")}), kConvertWritten)
      << err.str();
  EXPECT_EQ(test::ReadFile(dir / "out.txt").find("First page of the file"), 0U);
  const std::string text = test::ReadFile(dir / "out.txt");
  std::size_t at = 0;
  for (const char* line : {"First page", "Second page", "Third and last", "A page after them"}) {
    const std::size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << " in\n" << text;
    at = found == std::string::npos ? at : found;
  }
  EXPECT_THAT(err.str(), HasSubstr("page 2 of 4: reading " + tiff + " (page 2 of 3)"));
  EXPECT_THAT(err.str(), HasSubstr("page 4 of 4: reading " + Path("after.png") + "\n"));
  EXPECT_THAT(err.str(), HasSubstr("(plain text, 4 pages)"));
}

TEST_F(ConvertToolTest, ADocumentThatCannotBeWrittenIsToldBeforeRecognising) {
  test::RenderLines(dir / "page.png", {"Never recognised"});
  EXPECT_EQ(Run({"-o", Path("missing/out.pdf"), Path("page.png")}), kConvertNotWritten);
  EXPECT_THAT(err.str(), HasSubstr("cannot write " + Path("missing/out.pdf") + ": the folder " +
                                   Path("missing") + " does not exist"));
  // No progress line for page 1 means that the missing folder was noticed before the recognition,
  // which is the slow part, began.
  EXPECT_THAT(err.str(), Not(HasSubstr("page 1")));
}

TEST_F(ConvertToolTest, PicturesBecomeThePagesOfOneDocument) {
  test::PageSpec grey;
  grey.lines = {"The first picture is grey."};
  grey.grey = true;
  test::RenderPage(grey, dir / "one.bmp");
  test::PageSpec coarse;
  coarse.lines = {"The second is scanned coarser."};
  coarse.dotsPerInch = 200;
  test::RenderPage(coarse, dir / "two.png");

  // The format follows the name, as the Save Text command chooses it.
  ASSERT_EQ(Run({"-o", Path("Letter.DOCX"), Path("one.bmp"), Path("two.png")}), kConvertWritten)
      << err.str();
  EXPECT_THAT(err.str(), HasSubstr("page 1 of 2: reading " + Path("one.bmp")));
  EXPECT_THAT(err.str(), HasSubstr("page 2 of 2: reading " + Path("two.png")));
  EXPECT_THAT(err.str(), HasSubstr("wrote " + Path("Letter.DOCX") + " (DOCX, 2 pages)"));
  const QJsonObject docx = test::ReadDocument("docx", dir / "Letter.DOCX");
  EXPECT_THAT(test::ParagraphTexts(docx),
              ElementsAre("The first picture is grey.", "The second is scanned coarser."));
  EXPECT_EQ(docx["sections"].toArray().size(), 2);

  // --format wins over the name.
  ASSERT_EQ(Run({"-o", Path("pages.txt"), "--format", "pdf", Path("one.bmp"), Path("two.png")}),
            kConvertWritten)
      << err.str();
  const QJsonObject document = test::ReadDocument("pdf", dir / "pages.txt");
  // Named after the document written, by the program that wrote it.
  EXPECT_EQ(test::Str(document["info"].toObject()["Title"]), "pages");
  EXPECT_EQ(test::Str(document["info"].toObject()["Producer"]), "Tessavo");
  const QJsonArray pdf = document["pages"].toArray();
  ASSERT_EQ(pdf.size(), 2);
  EXPECT_EQ(test::NormaliseSpaces(test::Str(pdf[1].toObject()["text"])),
            "The second is scanned coarser.");
  // A PDF, whatever the name says.
  EXPECT_THAT(test::ReadFile(dir / "pages.txt").substr(0, 5), "%PDF-");
  EXPECT_THAT(test::ReadFile(dir / "pages.txt"), Not(HasSubstr("pdfaid:part")));

  // --pdfa: the same pages as PDF/A-2b (the writers' tests check its whole structure).
  ASSERT_EQ(Run({"-o", Path("archive.pdf"), "--pdfa", Path("one.bmp"), Path("two.png")}),
            kConvertWritten)
      << err.str();
  const std::string archive = test::ReadFile(dir / "archive.pdf");
  EXPECT_THAT(archive, HasSubstr("<pdfaid:part>2</pdfaid:part>"));
  EXPECT_THAT(archive, HasSubstr("/OutputIntents"));
  EXPECT_EQ(test::ReadDocument("pdf", dir / "archive.pdf")["pages"].toArray().size(), 2);
}

// The type of the words (here bold and red) is told where the document shows it, RTF and DOCX;
// plain text reads the same without it.
TEST_F(ConvertToolTest, TheTypeOfTheWordsIsToldForDocumentsThatShowIt) {
  test::PageSpec spec;
  spec.lines = {"These plain words are regular text", "Heavy words printed in red"};
  spec.pointSize = 12;
  spec.looks = {{1, "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf", 0xC01010}};
  test::RenderPage(spec, dir / "page.png");
  ASSERT_EQ(Run({"-o", Path("out.rtf"), Path("page.png")}), kConvertWritten) << err.str();
  const std::string rtf = test::ReadFile(dir / "out.rtf");
  EXPECT_THAT(rtf, HasSubstr("{\\b\\cf1 Heavy"));
  ASSERT_EQ(Run({"-o", Path("out.txt"), Path("page.png")}), kConvertWritten) << err.str();
  EXPECT_EQ(test::ReadFile(dir / "out.txt"),
            "These plain words are regular text\nHeavy words printed in red\n");
}

// Writes a simulated scan as a PNG file.
void WriteScan(const scansim::ScanPicture& scan, const std::filesystem::path& file) {
  FIBITMAP* image = FreeImage_Allocate(static_cast<int>(scan.width), static_cast<int>(scan.height), 24);
  ASSERT_NE(image, nullptr);
  for (std::uint32_t y = 0; y < scan.height; ++y)
    std::copy_n(scan.colour.data() + std::size_t{y} * scan.width * 3, std::size_t{scan.width} * 3,
                FreeImage_GetScanLine(image, static_cast<int>(scan.height - 1 - y)));
  FreeImage_SetDotsPerMeterX(image, 7874); // 200 dpi
  FreeImage_SetDotsPerMeterY(image, 7874);
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, image, file.string().c_str(), 0));
  FreeImage_Unload(image);
}

// Hand scans of one wide page: cleaned, they read as well as the page itself; two passes joined
// read as the whole page; passes that do not overlap are refused and nothing is written.
TEST_F(ConvertToolTest, HandScansAreCleanedAndJoinedOnRequest) {
  // Lines of their own: a page whose halves repeat each other could truly be joined wrongly.
  const std::vector<std::string> lines = {
      "The quick brown fox jumps over the lazy dog near the river bank.",
      "Pack my box with five dozen liquor jugs before the market opens.",
      "Sphinx of black quartz, judge my vow at noon on every Thursday.",
      "How vexingly quick daft zebras jump across seven wooden fences!"};
  test::PageSpec spec;
  spec.lines = lines;
  spec.pointSize = 12;
  spec.dotsPerInch = 200;
  test::RenderPage(spec, dir / "page.png");
  std::string error;
  const auto page = scansim::ScanPicture::Load(Path("page.png"), error);
  ASSERT_TRUE(page) << error;
  scansim::HandOptions hand;
  hand.angleDegrees = 1.5;
  hand.driftDegrees = -0.5;
  hand.speedVariation = 0.06;
  hand.deskBefore = hand.deskAfter = hand.deskBeside = 40;
  WriteScan(scansim::HandPass(*page, hand, nullptr), dir / "whole.png");
  hand.coverTo = 0.6;
  WriteScan(scansim::HandPass(*page, hand, nullptr), dir / "left.png");
  WriteScan(scansim::HandPass(*page, scansim::SecondPass(hand, 0.25), nullptr), dir / "right.png");
  hand.coverTo = 0.4;
  WriteScan(scansim::HandPass(*page, hand, nullptr), dir / "narrow.png");
  hand.coverFrom = 0.6;
  hand.coverTo = 1;
  WriteScan(scansim::HandPass(*page, hand, nullptr), dir / "apart.png");

  const std::string expected = test::NormaliseSpaces(test::JoinLines(lines));
  const auto errorRate = [&](const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-o", Path("out.txt")};
    all.insert(all.end(), arguments.begin(), arguments.end());
    EXPECT_EQ(Run(all), kConvertWritten) << err.str();
    return test::CharacterErrorRate(expected, test::NormaliseSpaces(test::ReadFile(dir / "out.txt")));
  };
  const double perfect = errorRate({Path("page.png")});
  EXPECT_LE(errorRate({"--clean", Path("whole.png")}), perfect + 0.005);
  EXPECT_LE(errorRate({"--clean", "--join", Path("left.png"), Path("right.png")}), perfect + 0.005);
  EXPECT_THAT(err.str(), HasSubstr("page 1 of 1: reading " + Path("left.png") + " and " +
                                   Path("right.png")));
  EXPECT_THAT(err.str(), HasSubstr("(plain text, 1 page)"));

  std::filesystem::remove(dir / "out.txt");
  EXPECT_EQ(Run({"-o", Path("out.txt"), "--clean", "--join", Path("narrow.png"), Path("apart.png")}),
            kConvertNotJoined);
  EXPECT_THAT(err.str(), HasSubstr("cannot join " + Path("narrow.png") + " and " +
                                   Path("apart.png") + ": the two scans do not overlap"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
  EXPECT_EQ(Run({"-o", Path("out.txt"), "--join", Path("left.png")}), kConvertUsage);
  EXPECT_THAT(err.str(), HasSubstr("--join takes the pictures in pairs"));
  EXPECT_EQ(Run({"-o", Path("out.txt"), "--clean=yes", Path("left.png")}), kConvertUsage);
  EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
}

TEST_F(ConvertToolTest, LanguagesComeFromTheSettingsUnlessGiven) {
  test::RenderLines(dir / "page.png", {"Languages"});
  // Without the German model, recognising in German fails and says what to install.
  test::ModelFolder models({"eng", "osd"});
  // German stays the stored language for the rest of the test. The runs with --lang that succeed
  // in English therefore also show that the option wins over the settings.
  StoreLanguage(kGermanIndex);
  EXPECT_EQ(Run({"-o", Path("out.txt"), Path("page.png")}), kConvertRecognitionFailed);
  EXPECT_THAT(err.str(), HasSubstr("cannot recognise " + Path("page.png") + ": "));
  EXPECT_THAT(err.str(), HasSubstr("tesseract-ocr-deu"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));

  // A language may be given by name in any case or by number with blanks around it. Here the
  // recognition status means that the language was understood but its model is missing; an unknown
  // name would end in the usage status. A list fails as soon as one of its languages has no model,
  // as "1,2" does.
  const struct {
    const char* languages;
    int status;
  } cases[] = {
      {"English (USA)", kConvertWritten}, {"english (usa)", kConvertWritten},
      {" 1 ", kConvertWritten},           {"German", kConvertRecognitionFailed},
      {"1,2", kConvertRecognitionFailed}, {"Deutsch", kConvertRecognitionFailed},
  };
  settings.WriteProfileInt(kSettingsSection, "Language", 7); // German names are known too
  for (const auto& c : cases)
    EXPECT_EQ(Run({"-o", Path("out.txt"), "--lang", c.languages, Path("page.png")}), c.status)
        << c.languages << ": " << err.str();
  // The three successful runs come first and the three failing ones last, so the document must
  // also have survived the failures.
  EXPECT_EQ(test::ReadFile(dir / "out.txt"), "Languages\n");
}

// Pages recognised side by side make the same document as pages recognised one after another,
// in the order of the pictures, whatever the format.
TEST_F(ConvertToolTest, PagesRecognisedSideBySideMakeTheSameDocument) {
  const std::vector<std::vector<std::string>> texts = {
      {"The first page of four."},
      {"Second: sphinx of black quartz, judge my vow."},
      {"The third comes upside down: the quick", "brown fox jumps over the lazy dog."},
      {"Four is the last one."},
  };
  std::vector<std::string> pictures;
  for (size_t n = 0; n < texts.size(); ++n) {
    test::PageSpec spec;
    spec.lines = texts[n];
    spec.turnDegrees = n == 2 ? 180 : 0;
    spec.grey = n == 1;
    pictures.push_back(Path("page" + std::to_string(n + 1) + ".png"));
    test::RenderPage(spec, pictures.back());
  }
  // The options' values in the same argument, as other tools take them.
  const auto convert = [&](const std::string& output, const char* jobs) {
    std::vector<std::string> arguments = {"--output=" + Path(output), std::string("-j") + jobs};
    arguments.insert(arguments.end(), pictures.begin(), pictures.end());
    EXPECT_EQ(Run(arguments), kConvertWritten) << err.str();
    return err.str();
  };

  convert("serial.txt", "1");
  const std::string progress = convert("parallel.txt", "3");
  const std::string text = test::ReadFile(dir / "serial.txt");
  EXPECT_EQ(test::ReadFile(dir / "parallel.txt"), text);
  size_t at = 0;
  for (size_t n = 0; n < texts.size(); ++n) {
    for (const std::string& line : texts[n]) {
      at = text.find(line, at);
      EXPECT_NE(at, std::string::npos) << line << " in\n" << text;
    }
  }
  // Pages are told done in their order.
  std::vector<std::string> done;
  std::istringstream lines(progress);
  for (std::string line; std::getline(lines, line);)
    if (line.find("words recognised") != std::string::npos) done.push_back(line.substr(0, 29));
  EXPECT_THAT(done, ElementsAre("tessavo-convert: page 1 of 4:", "tessavo-convert: page 2 of 4:",
                                "tessavo-convert: page 3 of 4:", "tessavo-convert: page 4 of 4:"));

  for (const char* kind : {"docx", "rtf", "xlsx", "pdf"}) {
    SCOPED_TRACE(kind);
    convert(std::string("serial.") + kind, "1");
    convert(std::string("parallel.") + kind, "2");
    QJsonObject parallel = test::ReadDocument(kind, dir / ("parallel." + std::string(kind)));
    QJsonObject serial = test::ReadDocument(kind, dir / ("serial." + std::string(kind)));
    // A PDF's information names the file and the time it was written.
    parallel.remove("info");
    serial.remove("info");
    EXPECT_EQ(parallel, serial);
  }
}

// A PDF takes each page as soon as the pages before it are in: the page then lets go of its
// picture and its recogniser's results, so a long document holds only the pages in work and no
// page is recognised a second time for its text layer, however many pages there are.
TEST_F(ConvertToolTest, APdfTakesEachPageAsItIsReadyAndThePageLetsGoOfItsPicture) {
  // Two pages more than RecognizerPool::kPerModels, so holding one recogniser for each page until
  // the end would go past that number.
  constexpr size_t kPages = KOVA::internal::RecognizerPool::kPerModels + 2;
  std::vector<std::string> arguments = {"-o", Path("long.pdf"), "--jobs", "1"};
  std::vector<std::string> texts;
  for (size_t n = 0; n < kPages; ++n) {
    texts.push_back("Page " + std::to_string(n + 1) + " of the long letter");
    arguments.push_back(Path("page" + std::to_string(n) + ".png"));
    test::RenderLines(arguments.back(), {texts.back()});
  }
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(jobs);
    // Element 3 is the value after "--jobs" in the list built above. The order of the first four
    // arguments must stay as it is for this to work.
    arguments[3] = jobs;
    // With two jobs the recognition function can be called from two threads at once, so the shared
    // list of pages is locked. Recognition itself stays outside the lock, or the pages would run
    // one after another.
    std::mutex mutex;
    std::vector<KOVA::CPage> recognised;
    // Made anew in each round, so the count at the end covers this number of jobs alone.
    TraceCapture trace;
    ASSERT_EQ(
        RunConvertTool(arguments, {&settings, out, err,
                                   [&](COCREngine& engine, std::span<const std::int32_t> languages,
                                       const KOVA::PicturePixels& picture) {
                                     engine.Recognize(languages, picture);
                                     const std::lock_guard lock(mutex);
                                     recognised.push_back(engine.Page());
                                   }}),
        kConvertWritten)
        << err.str();

    const QJsonObject document = test::ReadDocument("pdf", dir / "long.pdf");
    const QJsonArray pages = document["pages"].toArray();
    ASSERT_EQ(pages.size(), static_cast<int>(kPages));
    for (size_t n = 0; n < kPages; ++n)
      EXPECT_EQ(test::NormaliseSpaces(test::Str(pages[static_cast<int>(n)].toObject()["text"])),
                texts[n]);
    // Each picture was made ready for the document beside the recognition, in the form a page
    // of text is stored in.
    const QJsonArray images = document["images"].toArray();
    ASSERT_EQ(images.size(), static_cast<int>(kPages));
    // CCITT is a fax coding with two levels, black and white, so this also shows that the page was
    // reduced to two levels before it was stored.
    for (const QJsonValue image : images)
      EXPECT_EQ(test::Str(image.toObject()["encoding"]), "ccitt");
    ASSERT_EQ(recognised.size(), kPages);
    // The pages were collected in the order they finished, which two jobs may change, so they are
    // checked for their number and their pictures but not for their order. By now the whole
    // document is written.
    for (const KOVA::CPage& page : recognised) EXPECT_FALSE(page.HasImage());
    EXPECT_EQ(trace.Count("ocr: page recognised again for Tesseract's own results\r\n"), 0U);
  }
}

// With pages in work side by side, the first page that fails in the pictures' order is the one
// told, also when a later one failed first; nothing is written.
TEST_F(ConvertToolTest, TheFirstFailingPageIsToldWhateverFailedFirst) {
  const std::vector<std::string> names = {"one.png", "two.png", "three.png"};
  std::vector<int> widths;
  for (size_t n = 0; n < names.size(); ++n) {
    // Lines of 4, 8 and 12 letters give pages of three different widths. The recognition function
    // receives only pixels and no file name, so the width tells it which page it has.
    test::RenderLines(dir / names[n], {std::string(4 * (n + 1), 'x')});
    widths.push_back(KOVA::CImage::Create(KOVA::CKOVA::Create(), dir / names[n], 0).GetWidth());
  }
  std::mutex mutex;
  std::condition_variable changed;
  bool thirdFailed = false;
  const int status = RunConvertTool(
      {"-o", Path("out.txt"), "--jobs", "3", Path("one.png"), Path("two.png"), Path("three.png")},
      {&settings, out, err,
       [&](COCREngine& engine, std::span<const std::int32_t> languages,
           const KOVA::PicturePixels& picture) {
         if (picture.width == widths[2]) {
           {
             // The lock is released before the waiting thread is woken and before the throw. The
             // flag is set under it, so the second page cannot miss the change between its test
             // and its wait.
             const std::lock_guard lock(mutex);
             thirdFailed = true;
           }
           changed.notify_all();
           throw KOVA::CKOVAError(KOVA::CKOVAError::Kind::UnreadablePicture, "the third failed");
         }
         if (picture.width == widths[1]) {
           std::unique_lock lock(mutex);
           // The second page fails only after the third has, which needs both in work at once. The
           // limit of two minutes keeps the test from hanging if the third never starts; the flag
           // also covers the case that it failed before this wait began.
           changed.wait_for(lock, std::chrono::minutes(2), [&] { return thirdFailed; });
           throw std::runtime_error("the second failed");
         }
         engine.Recognize(languages, picture);
       }});
  // The status belongs to the second page's plain runtime_error. The third page's error is of the
  // unreadable-picture kind, yet it must affect neither the status nor the messages.
  EXPECT_EQ(status, kConvertRecognitionFailed);
  // The first page, a single word, was recognised normally and is reported before the failure that
  // follows it.
  EXPECT_THAT(err.str(), HasSubstr(" 1 words recognised"));
  EXPECT_THAT(err.str(), HasSubstr("cannot recognise " + Path("two.png") + ": the second failed"));
  EXPECT_THAT(err.str(), Not(HasSubstr("the third failed")));
  EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
}

// Settings that cannot be read, say.
class FailingSettings final : public SettingsStore {
public:
  // Throwing here is enough to make a run fail outside recognition; the other methods do nothing
  // or return an empty result.
  int GetProfileInt(std::string_view, std::string_view, int) const override {
    throw std::runtime_error("the settings cannot be read");
  }
  void WriteProfileInt(std::string_view, std::string_view, int) override {}
  std::vector<std::uint8_t> GetProfileBinary(std::string_view, std::string_view) const override {
    return {};
  }
  void WriteProfileBinary(std::string_view, std::string_view,
                          std::span<const std::uint8_t>) override {}
};

// Whatever recognition throws, not only the engine's own errors, ends in the recognition status
// with a message; nothing is written, nor left in the temporary folder. Errors elsewhere end in
// the status of their own.
TEST_F(ConvertToolTest, AnyFailureEndsInAStatusAndLeavesNothingBehind) {
  test::RenderLines(dir / "page.png", {"Never read"});
  const TempDir temporary;
  // Set after both temporary folders were made, so neither lies inside the folder that must end up
  // empty. It is declared after that folder and so goes out of scope before the folder is removed.
  const test::ScopedEnv tmpdir("TMPDIR", temporary.Path().string());
  // Three kinds of failure: an exception with a message of its own, one whose text comes from the
  // standard library, and a thrown number, which has no text at all and so needs a general reason.
  const struct {
    std::function<void()> fail;
    const char* reason;
  } cases[] = {
      {[] { throw std::runtime_error("Tesseract ran out of patience"); },
       "Tesseract ran out of patience"},
      {[] { throw std::bad_alloc(); }, "std::bad_alloc"},
      {[] { throw 42; }, "an unknown error"},
  };
  for (const auto& c : cases) {
    err.str("");
    // Shows that the run really reached recognition. Without it, a failure at an earlier step
    // would be harder to tell from the intended one.
    bool asked = false;
    const int status = RunConvertTool(
        {"-o", Path("out.txt"), Path("page.png")},
        {&settings, out, err,
         [&](COCREngine&, std::span<const std::int32_t>, const KOVA::PicturePixels& picture) {
           asked = true;
           EXPECT_NE(picture.bits, nullptr);
           c.fail();
         }});
    EXPECT_TRUE(asked);
    EXPECT_EQ(status, kConvertRecognitionFailed) << c.reason;
    EXPECT_THAT(err.str(), HasSubstr("cannot recognise " + Path("page.png") + ": " + c.reason));
    EXPECT_FALSE(std::filesystem::exists(dir / "out.txt"));
    // The temporary folder is looked at after every kind of failure, so each way out of the run
    // has to clear up after itself.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.Path())) << c.reason;
  }

  // These settings fail before a page can be recognised, so the run must end in the general status
  // and not in the one for recognition.
  const FailingSettings failing;
  err.str("");
  EXPECT_EQ(RunConvertTool({"-o", Path("out.txt"), Path("page.png")}, {&failing, out, err}),
            kConvertFailed);
  EXPECT_THAT(err.str(), HasSubstr("tessavo-convert: the settings cannot be read"));
}

// The program reads the desktop program's settings file, not one of its own.
TEST(ConvertToolProgram, UsesTheDesktopProgramsSettings) {
  TempDir dir;
  test::RenderLines(dir / "page.png", {"Settings"});
  // The two files disagree on purpose: this one stores language 2, German, and the one named after
  // the tool stores 1, English. With just the English model at hand, reading the wrong file would
  // make the run succeed.
  test::WriteFile(dir / "config" / "Tessavo" / "tessavo.conf",
                  "[Tessavo]\nOCRScanLanguageCount=1\nOCRScanLanguage0=2\n");
  test::WriteFile(dir / "config" / "Tessavo" / "tessavo-convert.conf",
                  "[Tessavo]\nOCRScanLanguageCount=1\nOCRScanLanguage0=1\n");
  const test::ModelFolder models({"eng", "osd"});
  // The variable is set for this one command, and the paths are quoted for the shell. Error output
  // goes to a file, as the messages of a separate process cannot be caught in a stream here.
  const std::string command = "XDG_CONFIG_HOME='" + (dir / "config").string() + "' '" +
                              (test::BinDir() / "tessavo-convert").string() + "' -o '" +
                              (dir / "out.txt").string() + "' '" + (dir / "page.png").string() +
                              "' 2>'" + (dir / "err").string() + "'";
  // The result of std::system is a wait status, not an exit code. It must be known to be a normal
  // exit before WEXITSTATUS means anything; the shell then passes on the status of the program.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kConvertRecognitionFailed);
  EXPECT_THAT(test::ReadFile(dir / "err"), HasSubstr("tesseract-ocr-deu"));
}

// Interrupted while it works, the program leaves no half-written document and ends by the signal.
TEST(ConvertToolProgram, ASignalLeavesNoTemporaryFile) {
  TempDir dir;
  const TempDir config;
  test::RenderLines(dir / "page.png", {"Interrupted"});
  const test::ModelFolder models({"eng", "osd"});
  const test::ScopedEnv settings("XDG_CONFIG_HOME", config.Path().string());
  // Whatever the test runner ignores, the program starts with the signals' usual handling.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t usual;
  sigemptyset(&usual);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&usual, signal);
  posix_spawnattr_setsigdefault(&attributes, &usual);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const std::string program = (test::BinDir() / "tessavo-convert").string();
  const std::string output = (dir / "out.pdf").string();
  const std::string picture = (dir / "page.png").string();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    int errPipe[2];
    ASSERT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    std::vector<std::string> arguments = {program, "-o", output, picture};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(errPipe[1]);
    // The document's temporary file is made before the first picture is read.
    std::unique_ptr<FILE, int (*)(FILE*)> err(::fdopen(errPipe[0], "r"), ::fclose);
    std::string said;
    char line[512];
    while (said.find(": reading ") == std::string::npos &&
           std::fgets(line, sizeof line, err.get()) != nullptr)
      said += line;
    ASSERT_THAT(said, HasSubstr("page 1 of 1: reading"));
    ASSERT_EQ(::kill(child, signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
      left.push_back(entry.path().filename().string());
    EXPECT_THAT(left, ::testing::UnorderedElementsAre("page.png")) << signal;
  }
  posix_spawnattr_destroy(&attributes);
}

} // namespace
} // namespace tessavo::tools
