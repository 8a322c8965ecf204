// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineTestSupport.h"

#include "base/Trace.h"

#include "ocr/engine/CKOVASetup.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/internal/Pictures.h"
#include "ocr/engine/internal/Recognition.h"
#include "ocr/engine/internal/RecognizerPool.h"
#include "tests/support/PageRenderer.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace tessavo::test {
namespace {

using KOVA::CPageLayout;

struct PageCase {
  const char* name;
  double turnDegrees;
  bool grey;
  int expectedRotation; // what the engine turned the page by to stand it upright
  double expectedSkew;  // degrees the engine straightened it by, roughly
};

class PageRecognition : public ::testing::TestWithParam<PageCase> {};

// Pages that come in crooked or upside down are recognised as well as straight ones, and the
// page model says how they were turned.
TEST_P(PageRecognition, ReadsTheTextOfPagesInAnyPosition) {
  const PageCase& page = GetParam();
  TempDir dir;
  PageSpec spec;
  spec.lines = EnglishLines();
  spec.turnDegrees = page.turnDegrees;
  spec.grey = page.grey;
  RenderPage(spec, dir / "page.bmp");

  const CPageLayout layout = RecognisePicture(dir / "page.bmp", {0}).GetLayout();

  EXPECT_LE(CharacterErrorRate(JoinLines(spec.lines), KOVA::PageText(layout)), 0.02)
      << KOVA::PageText(layout);
  EXPECT_EQ(layout.rotation, page.expectedRotation);
  EXPECT_NEAR(layout.skewAngle, page.expectedSkew, 0.5);
  EXPECT_EQ(layout.resolution, 300U);
  ExpectSoundStructure(layout, spec.pointSize);
  size_t lines = 0;
  for (const KOVA::CBlock& block : layout.blocks)
    for (const KOVA::CParagraph& paragraph : block.paragraphs) lines += paragraph.lines.size();
  EXPECT_EQ(lines, spec.lines.size());
}

INSTANTIATE_TEST_SUITE_P(Positions, PageRecognition,
                         ::testing::Values(PageCase{"Upright", 0, false, 0, 0},
                                           PageCase{"TurnedRight", 90, false, 270, 0},
                                           PageCase{"UpsideDown", 180, true, 180, 0},
                                           PageCase{"TurnedLeft", 270, false, 90, 0},
                                           PageCase{"Skewed", 3, false, 0, 3},
                                           PageCase{"SkewedAndTurned", 93, true, 270, 3}),
                         [](const auto& param) { return std::string(param.param.name); });

// Latin text tells its orientation by its letters, without Tesseract's orientation model; other
// scripts, pages that may hold them and a few lines of figures are told by the model, which looks
// again among more characters only when the page has more than it looked at. Either way the page
// comes out upright.
TEST(Recognition, TellsTheOrientationOfLatinTextByItsLettersAndOfOtherScriptsByTheModel) {
  const std::vector<std::string> russian = {"Съешь же ещё этих мягких французских булок,",
                                            "да выпей чаю. Широкая электрификация южных",
                                            "губерний даст мощный толчок подъёму сельского",
                                            "хозяйства. Любя, съешь щипцы, вздохнёт мэр."};
  const std::vector<std::string> figures = {"Item Qty Price", "Pencils 1 0.40", "Erasers 40 8.20",
                                            "Rulers 100 57.00"};
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::vector<int> languages;
    double turn;
    int rotation;
    int copies; // of the lines on the page
    bool model;
    size_t looksAgain; // the model's second looks
  } cases[] = {
      {"English upside down", EnglishLines(), {0}, 180, 180, 3, false, 0},
      {"English turned right", EnglishLines(), {0}, 90, 270, 3, false, 0},
      {"Russian upside down", russian, {26}, 180, 180, 3, true, 0},
      {"Russian turned left", russian, {26}, 270, 90, 3, true, 0},
      {"English read as English or Russian", EnglishLines(), {0, 26}, 180, 180, 3, true, 0},
      {"A few lines of figures upside down", figures, {0}, 180, 180, 1, true, 0},
      // Upright pages whose letters do not tell it, read as they stand, need no model.
      {"Russian upright", russian, {26}, 0, 0, 3, false, 0},
      {"A few lines of figures upright", figures, {0}, 0, 0, 1, false, 0},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PageSpec spec;
    // Letters tell the orientation surely from a dozen lines; fewer are left to the model.
    for (int copy = 0; copy < c.copies; ++copy)
      spec.lines.insert(spec.lines.end(), c.lines.begin(), c.lines.end());
    spec.turnDegrees = c.turn;
    RenderPage(spec, dir / "page.png");
    KOVA::internal::RecognizerPool::Instance().Unload();
    TraceCapture trace;

    const CPageLayout layout = RecognisePicture(dir / "page.png", c.languages).GetLayout();

    EXPECT_EQ(layout.rotation, c.rotation);
    EXPECT_LE(CharacterErrorRate(JoinLines(spec.lines), KOVA::PageText(layout)), 0.03)
        << KOVA::PageText(layout);
    EXPECT_EQ(trace.Count("ocr: recogniser started with osd\r\n"), c.model ? 1U : 0U);
    EXPECT_EQ(trace.Count("ocr: orientation looked for again among more characters\r\n"),
              c.looksAgain);
  }
}

// Marks count as characters for the orientation model as it takes them: at least 10 pixels high,
// no more than twice as long one way as the other; counting stops past the number asked for.
TEST(Recognition, CountsTheMarksTheOrientationModelTakesForCharacters) {
  const struct {
    int width, height;
    bool counted;
  } marks[] = {{20, 20, true},  {20, 10, true}, {10, 20, true}, {21, 10, false},
               {10, 21, false}, {9, 9, false},  {40, 9, false}, {60, 300, false}};
  const KOVA::internal::PixHandle ink = KOVA::internal::AdoptPix(pixCreate(1000, 400, 1));
  size_t counted = 0;
  int x = 10;
  for (const auto& mark : marks) {
    pixRasterop(ink.get(), x, 10, mark.width, mark.height, PIX_SET, nullptr, 0, 0);
    x += mark.width + 10;
    counted += mark.counted ? 1 : 0;
  }
  EXPECT_EQ(KOVA::internal::CharacterLikeMarks(ink, 100), counted);
  EXPECT_EQ(KOVA::internal::CharacterLikeMarks(ink, 1), 2U);

  // Marks counted on the part of the ink that holds them are the same; the paper beside them is
  // cut in whole words from each edge (as Leptonica's reductions group pixels), and a picture
  // without ink is itself.
  const KOVA::internal::PixHandle area = KOVA::internal::InkArea(ink);
  EXPECT_EQ(KOVA::internal::CharacterLikeMarks(area, 100), counted);
  EXPECT_EQ(pixGetWidth(area.get()) % 32, pixGetWidth(ink.get()) % 32);
  EXPECT_LT(pixGetHeight(area.get()), pixGetHeight(ink.get()));
  const KOVA::internal::PixHandle blank = KOVA::internal::AdoptPix(pixCreate(300, 300, 1));
  EXPECT_EQ(KOVA::internal::InkArea(blank), blank);

  // A page of text has far more than the quick look takes in.
  TempDir dir;
  PageSpec spec;
  spec.lines = EnglishLines();
  RenderPage(spec, dir / "page.png");
  const KOVA::internal::PixHandle page = KOVA::internal::LoadPicture(dir / "page.png", 0);
  unsigned resolution = 0;
  const KOVA::internal::PixHandle sample = KOVA::internal::OrientationSample(page, 300, resolution);
  EXPECT_GT(KOVA::internal::CharacterLikeMarks(KOVA::internal::Ink(sample), 100), 100U);
}

// The Latin-letter check looks at a band across the middle of a tall page first; where that band
// holds no letters (a photo, a gap), the whole page tells the turn, turned or upside down alike.
TEST(Recognition, LatinLettersTellTheTurnOfATallPageWhoseMiddleHoldsNoText) {
  TempDir dir;
  const std::vector<std::string> english = EnglishLines();
  for (const int turn : {180, 90}) {
    SCOPED_TRACE(turn);
    PageSpec spec;
    for (int copy = 0; copy < 3; ++copy)
      spec.lines.insert(spec.lines.end(), english.begin(), english.end());
    spec.lines.insert(spec.lines.end(), 40, "");
    for (int copy = 0; copy < 3; ++copy)
      spec.lines.insert(spec.lines.end(), english.begin(), english.end());
    spec.turnDegrees = turn;
    RenderPage(spec, dir / "page.png");
    const KOVA::internal::PixHandle page = KOVA::internal::LoadPicture(dir / "page.png", 0);
    EXPECT_EQ(KOVA::internal::LetterTurn(page, 300), turn);
  }
}

// What a page read as it stands says of its orientation: upright only with enough letters read
// confidently in lines across the page. Figures and signs read alike either way up and count
// for nothing; a page turned a quarter is read in lines running up it.
TEST(Recognition, APageReadAsItStandsIsUprightOnlyWhenItsLettersReadSurelyAcrossIt) {
  // A line of `text`, its words `confidence` sure, as long as `length` and as high as `height`.
  const auto line = [](const std::string& text, float confidence, int length, int height) {
    KOVA::CTextLine made{{0, 0, length, height}, {}};
    made.words.push_back({text, made.box, confidence, 12});
    return made;
  };
  const struct {
    const char* name;
    std::vector<KOVA::CTextLine> lines;
    bool upright;
  } cases[] = {
      {"letters across", {line("Pencilsandpaper", 90, 600, 50), line("Erasers", 90, 300, 50)},
       true},
      {"Chinese across", {line("人人生而自由在尊严和权利上一律平等他们赋有理性", 80, 1200, 60)},
       true},
      {"too few letters", {line("Pencilsandpaper", 90, 600, 50), line("Ink", 90, 150, 50)}, false},
      {"unsure, as upside down", {line("Pencilsandpaperandink", 40, 800, 50)}, false},
      {"figures and signs", {line("1234567890.,-+1234567890", 95, 800, 50)}, false},
      {"lines up the page", {line("Pencilsandpaperandink", 95, 50, 800)}, false},
      {"across, and as much up",
       {line("Pencilsandpaperandink", 95, 800, 50), line("Pencilsandpaperandink", 95, 50, 800)},
       false},
      {"square lines count for neither",
       {line("Pencilsandpaperandink", 95, 800, 50), line("Ink", 20, 60, 60)},
       true},
  };
  for (const auto& c : cases) {
    CPageLayout layout;
    layout.blocks.push_back({KOVA::CBlock::Kind::Text, {}, {{{}, true, c.lines}}});
    EXPECT_EQ(KOVA::internal::ReadsUpright(layout), c.upright) << c.name;
  }
}

// The ink of a sample is what one Otsu threshold over all its grey levels leaves, as Leptonica
// splits them: for widths that fill whole words of four pixels and for those that end in part of
// one, for grey of two levels and of many, and for colour, which is made grey first.
TEST(Recognition, TheInkOfASampleIsItsGreyThresholdedWhereLeptonicaSplitsItsLevels) {
  struct Case {
    const char* name;
    int width;
    int depth;
    bool twoLevels;
  };
  for (const Case& c : {Case{"whole words", 64, 8, false}, Case{"a part word", 61, 8, false},
                        Case{"three pixels", 3, 8, false}, Case{"paper and ink", 45, 8, true},
                        Case{"colour", 37, 32, false}}) {
    SCOPED_TRACE(c.name);
    const int height = 29;
    const KOVA::internal::PixHandle sample =
        KOVA::internal::AdoptPix(pixCreate(c.width, height, c.depth));
    ASSERT_TRUE(sample);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < c.width; ++x) {
        state = state * 1103515245U + 12345U;
        // Mostly light paper, some dark ink, levels spread over both.
        const std::uint32_t level =
            (state >> 16) % 4 == 0 ? (c.twoLevels ? 20 : 10 + (state >> 8) % 70)
                                   : (c.twoLevels ? 230 : 170 + (state >> 4) % 80);
        pixSetPixel(sample.get(), x, y,
                    c.depth == 8 ? level
                                  : (level << 24) | (level << 16) | (std::min(level + 20, 255U) << 8));
      }
    const KOVA::internal::PixHandle grey =
        KOVA::internal::AdoptPix(pixConvertTo8(sample.get(), 0));
    l_int32 threshold = 0;
    ASSERT_EQ(pixSplitDistributionFgBg(grey.get(), 0.0F, 1, &threshold, nullptr, nullptr, nullptr),
              0);
    const KOVA::internal::PixHandle expected =
        KOVA::internal::AdoptPix(pixThresholdToBinary(grey.get(), threshold));

    const KOVA::internal::PixHandle ink = KOVA::internal::Ink(sample);

    ASSERT_TRUE(ink);
    l_int32 same = 0;
    ASSERT_EQ(pixEqual(ink.get(), expected.get(), &same), 0);
    EXPECT_TRUE(same);
    l_int32 inkPixels = 0;
    pixCountPixels(ink.get(), &inkPixels, nullptr);
    EXPECT_GT(inkPixels, 0);
  }
}

// A grey page halved for its orientation sample has the pixels Leptonica's area map gives it,
// whether its width fills whole words of four pixels or not, and its odd last row and column go.
TEST(Recognition, AGreyPageIsHalvedToTheMeansOfLeptonicasAreaMap) {
  for (const int width : {16, 18, 21, 35, 2}) {
    SCOPED_TRACE(width);
    const int height = 11;
    const KOVA::internal::PixHandle page = KOVA::internal::AdoptPix(pixCreate(width, height, 8));
    ASSERT_TRUE(page);
    pixSetResolution(page.get(), 300, 300);
    std::uint32_t state = 777;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        state = state * 1103515245U + 12345U;
        pixSetPixel(page.get(), x, y, (state >> 16) & 0xFF);
      }
    const KOVA::internal::PixHandle expected =
        KOVA::internal::AdoptPix(pixScaleAreaMap(page.get(), 0.5F, 0.5F));

    const KOVA::internal::PixHandle half = KOVA::internal::HalveGrey(page.get());

    ASSERT_TRUE(half);
    EXPECT_EQ(pixGetWidth(half.get()), width / 2);
    EXPECT_EQ(pixGetHeight(half.get()), height / 2);
    EXPECT_EQ(pixGetXRes(half.get()), 150);
    l_int32 same = 0;
    ASSERT_EQ(pixEqual(half.get(), expected.get(), &same), 0);
    EXPECT_TRUE(same);
  }
  const KOVA::internal::PixHandle line = KOVA::internal::AdoptPix(pixCreate(9, 1, 8));
  EXPECT_FALSE(KOVA::internal::HalveGrey(line.get()));
}

// Every part of a block as text, to compare two walks over the same results in one expectation.
std::string Described(const std::vector<KOVA::CBlock>& blocks) {
  const auto box = [](const KOVA::CRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
  };
  std::string out;
  for (const KOVA::CBlock& block : blocks) {
    out += "block " + std::to_string(static_cast<int>(block.kind)) + " " + box(block.box) + "\n";
    for (const KOVA::CParagraph& paragraph : block.paragraphs) {
      out += " paragraph " + box(paragraph.box) + (paragraph.leftToRight ? " ltr\n" : " rtl\n");
      for (const KOVA::CTextLine& line : paragraph.lines) {
        out += "  line " + box(line.box) + "\n";
        for (const KOVA::CWord& word : line.words)
          out += "   " + word.text + " " + box(word.box) + " " + std::to_string(word.confidence) +
                 " " + std::to_string(word.pointSize) + " " + std::to_string(word.xHeight) + "\n";
      }
    }
  }
  return out;
}

// A page of left-to-right text is read in the order its words are stored, a page with words
// right to left in the recogniser's reading order: on the same results both walks give the same
// blocks, paragraphs, lines and words.
TEST(Recognition, LeftToRightResultsReadTheSameInStoredAndInReadingOrder) {
  TempDir dir;
  PageSpec spec;
  spec.lines = {"Minutes of the spring meeting", ""};
  for (const std::string& line : EnglishLines()) spec.lines.push_back(line);
  spec.lines.insert(spec.lines.end(), {"", "Signed on 12 May by the secretary, A. Brown"});
  RenderPage(spec, dir / "page.png");
  const KOVA::COcrContext context = KOVA::COcrContext::Create(Codes({0}), 0, 2, 0, 0);
  KOVA::internal::RecognitionRun run;
  run.context = KOVA::internal::Access::Data(context);
  const KOVA::internal::Recognised first =
      KOVA::internal::FirstLook(KOVA::internal::LoadPicture(dir / "page.png", 0), 300, run);
  tesseract::TessBaseAPI& api = *first.lease->Use();

  const std::vector<KOVA::CBlock> stored = KOVA::internal::ReadBlocks(api, 300);
  const std::vector<KOVA::CBlock> reading = KOVA::internal::ReadBlocks(api, 300, true);

  EXPECT_EQ(Described(stored), Described(reading));
  size_t paragraphs = 0, lines = 0;
  for (const KOVA::CBlock& block : stored) {
    paragraphs += block.paragraphs.size();
    for (const KOVA::CParagraph& paragraph : block.paragraphs) lines += paragraph.lines.size();
  }
  EXPECT_GE(paragraphs, 3U);
  EXPECT_EQ(lines, spec.lines.size() - 2);
}

TEST(Recognition, ReadsGermanUmlautsWithTheGermanModel) {
  TempDir dir;
  const std::string text =
      RenderLines(dir / "german.png", {"Größere Übungen für Bären", "Fußgänger hören Käse öfter",
                                       "Zwölf Boxkämpfer jagen Viktor"});

  const CPageLayout layout = RecognisePicture(dir / "german.png", {1}).GetLayout();

  EXPECT_EQ(KOVA::PageText(layout), text);
}

TEST(Recognition, ReadsOnlyTheAreaAskedFor) {
  TempDir dir;
  PageSpec spec;
  spec.lines = EnglishLines();
  RenderPage(spec, dir / "page.png");
  const KOVA::CKOVA engine = KOVA::CKOVA::Create();
  KOVA::CPageRecognition recognition = KOVA::CPageRecognition::Create(engine);
  recognition.SetContext(KOVA::COcrContext::Create(Codes({0}), 0, 2, 0, 0));
  KOVA::CPage page = KOVA::CPage::Create(engine);
  const KOVA::CImage image = KOVA::CImage::Create(engine, dir / "page.png", 0);
  page.AdoptSourceImage(image, 0);
  // The second line of text, margins 75 pixels, 14 points at 300 dpi are about 68 pixels a line.
  const int lineHeight = (image.GetHeight() - 150) / 4;
  const KOVA::CRect second{0, 75 + lineHeight, image.GetWidth(), 75 + 2 * lineHeight};

  EXPECT_EQ(recognition.RecognizePage(page, 0, second, 0), 8);
  EXPECT_EQ(KOVA::PageText(page.GetLayout()), spec.lines[1] + "\n");
  for (const KOVA::CBlock& block : page.GetLayout().blocks)
    EXPECT_TRUE(Contains(second, block.box));

  const KOVA::CRect outside{0, 0, image.GetWidth() + 1, 10};
  try {
    recognition.RecognizePage(page, 0, outside, 1);
    FAIL() << "an area beyond the page was taken";
  } catch (const KOVA::CKOVAError& error) {
    EXPECT_EQ(error.GetKind(), KOVA::CKOVAError::Kind::InvalidArgument);
    EXPECT_THAT(error.what(), ::testing::HasSubstr("is not inside the page"));
  }
  // The failed call left the earlier result alone.
  EXPECT_EQ(KOVA::PageText(page.GetLayout()), spec.lines[1] + "\n");
}

// A second recognition of the same languages reuses the recogniser the first one started, and
// the recogniser stays with the page for the PDF writer until the pool needs it back.
TEST(Recognition, KeepsRecognisersForReuse) {
  TempDir dir;
  const std::string expected = RenderLines(dir / "page.png", EnglishLines());
  KOVA::internal::RecognizerPool& pool = KOVA::internal::RecognizerPool::Instance();

  KOVA::CPage first = RecognisePicture(dir / "page.png", {1, 0});
  const size_t started = pool.StartCount();
  first = KOVA::CPage(); // the program lets go of its page before recognising the next one
  first = RecognisePicture(dir / "page.png", {1, 0});
  EXPECT_EQ(pool.StartCount(), started);

  // Unloading gives the results back; the writers then recognise the page again.
  KOVA::CKOVASetup::Unload();
  EXPECT_EQ(pool.IdleCount(), 0U);
  EXPECT_TRUE(first.IsRecognized());
  auto& data = *KOVA::internal::Access::Data(first);
  tesseract::TessBaseAPI& api = KOVA::internal::PageResults(data);
  const std::unique_ptr<char[]> text(api.GetUTF8Text());
  EXPECT_EQ(NormaliseSpaces(text.get()), NormaliseSpaces(expected));
  EXPECT_EQ(pool.StartCount(), started + 1);
}

// The pixels of a picture file as a scan controller keeps them: 8-bit grey or 24-bit blue, green,
// red, rows padded beyond 4 bytes, bottom row first or top row first.
struct MemoryPicture {
  std::vector<std::uint8_t> bytes;
  KOVA::PicturePixels pixels;
};

MemoryPicture PixelsOf(const std::filesystem::path& file, int bitsPerPixel, bool bottomUp) {
  Pix* pix = pixRead(file.c_str());
  Pix* colour = pixConvertTo32(pix);
  MemoryPicture picture;
  const int width = pixGetWidth(colour);
  const int height = pixGetHeight(colour);
  const int pitch = (width * bitsPerPixel / 8 + 3) / 4 * 4 + 8;
  picture.bytes.assign(static_cast<size_t>(pitch * height), 0xEE);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.bytes.data() + (bottomUp ? height - 1 - y : y) * pitch;
    for (int x = 0; x < width; ++x) {
      l_int32 red = 0, green = 0, blue = 0;
      pixGetRGBPixel(colour, x, y, &red, &green, &blue);
      if (bitsPerPixel == 8) {
        row[x] = static_cast<std::uint8_t>(green);
      } else {
        row[3 * x] = static_cast<std::uint8_t>(blue);
        row[3 * x + 1] = static_cast<std::uint8_t>(green);
        row[3 * x + 2] = static_cast<std::uint8_t>(red);
      }
    }
  }
  picture.pixels = {picture.bytes.data(), width, height, bitsPerPixel, pitch, bottomUp, 300};
  pixDestroy(&colour);
  pixDestroy(&pix);
  return picture;
}

int DepthOf(const KOVA::CImage& image) {
  return pixGetDepth(KOVA::internal::Access::Data(image)->pix.get());
}

// A page in memory, as the window and tessavo-convert hand it over, reads as the same page from a
// file. A colour picture without colour is kept as grey, in a quarter of the memory, and reads
// the same.
TEST(Recognition, ReadsPicturesInMemoryAsFromAFile) {
  TempDir dir;
  PageSpec spec;
  spec.lines = EnglishLines();
  spec.turnDegrees = 180;
  RenderPage(spec, dir / "page.png");
  const std::string fromFile = KOVA::PageText(RecognisePicture(dir / "page.png", {0}).GetLayout());
  const KOVA::CKOVA engine = KOVA::CKOVA::Create();
  EXPECT_EQ(DepthOf(KOVA::CImage::Create(engine, dir / "page.png", 0)), 8);

  const struct {
    const char* name;
    int bitsPerPixel;
    bool bottomUp;
    bool colourDot; // one red pixel in a corner
    int keptDepth;
  } cases[] = {
      {"colour, bottom row first", 24, true, false, 8},
      {"colour with a red dot", 24, true, true, 32},
      {"grey, top row first", 8, false, false, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryPicture picture = PixelsOf(dir / "page.png", c.bitsPerPixel, c.bottomUp);
    if (c.colourDot) picture.bytes[0] = picture.bytes[1] = 0; // white to red
    const KOVA::CImage image = KOVA::CImage::CreateFromPixels(engine, picture.pixels);
    picture.bytes.assign(picture.bytes.size(), 0); // the image holds a copy of its own
    EXPECT_EQ(DepthOf(image), c.keptDepth);
    EXPECT_EQ(image.GetResolution(), 300U);

    KOVA::CPageRecognition recognition = KOVA::CPageRecognition::Create(engine);
    recognition.SetContext(KOVA::COcrContext::Create(Codes({0}), 0, 2, 0, 0));
    recognition.SetOrientationDetection(KOVA::CPageRecognition::kDetectOrientation,
                                        KOVA::CPageRecognition::kTurnUpright);
    KOVA::CPage page = KOVA::CPage::Create(engine);
    page.AdoptSourceImage(image, 1);
    recognition.RecognizePage(page, KOVA::KOVA_ENGINE_DEFAULT, std::nullopt,
                              KOVA::CPageRecognition::kAnalyseLayout);
    EXPECT_EQ(page.GetLayout().rotation, 180);
    EXPECT_EQ(KOVA::PageText(page.GetLayout()), fromFile);
  }
}

TEST(Recognition, RefusesPixelsItCannotTake) {
  const std::vector<std::uint8_t> bytes(64 * 64 * 3, 0x80);
  const KOVA::PicturePixels good{bytes.data(), 64, 64, 24, 64 * 3, true, 300};
  const struct {
    const char* name;
    std::function<void(KOVA::PicturePixels&)> spoil;
  } cases[] = {
      {"no pixels", [](auto& p) { p.bits = nullptr; }},
      {"16 bits", [](auto& p) { p.bitsPerPixel = 16; }},
      {"no width", [](auto& p) { p.width = 0; }},
      {"rows shorter than the width", [](auto& p) { p.pitch = 64 * 3 - 1; }},
      {"too tall", [](auto& p) { p.height = 40000; }},
  };
  const KOVA::CKOVA engine = KOVA::CKOVA::Create();
  for (const auto& c : cases) {
    KOVA::PicturePixels pixels = good;
    c.spoil(pixels);
    try {
      KOVA::CImage::CreateFromPixels(engine, pixels);
      ADD_FAILURE() << c.name << " were taken";
    } catch (const KOVA::CKOVAError& error) {
      EXPECT_EQ(error.GetKind(), KOVA::CKOVAError::Kind::InvalidArgument) << c.name;
      EXPECT_THAT(error.what(), ::testing::HasSubstr("cannot be recognised")) << c.name;
    }
  }
  EXPECT_EQ(KOVA::CImage::CreateFromPixels(engine, good).GetWidth(), 64);
}

// Recognisers in use at once are distinct ones, and afterwards as many are kept as were in use
// at once, beyond the usual few: pages recognised side by side find theirs again.
// Leptonica's complaints are the engine's business: once an engine exists they go to the trace
// sink, never straight to the terminal.
TEST(Recognition, LeptonicasMessagesGoToTheTraceAlone) {
  const KOVA::CKOVA engine = KOVA::CKOVA::Create();
  const TraceCapture traces;
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  std::FILE* caught = std::tmpfile();
  ASSERT_NE(caught, nullptr);
  ::dup2(::fileno(caught), STDERR_FILENO);
  Pix* none = pixCreate(0, 0, 8); // refused, with a complaint
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  EXPECT_EQ(none, nullptr);
  std::rewind(caught);
  std::string written;
  for (int c = std::fgetc(caught); c != EOF; c = std::fgetc(caught))
    written.push_back(static_cast<char>(c));
  std::fclose(caught);
  EXPECT_EQ(written.find("Error in"), std::string::npos) << written;
  const std::vector<std::string> lines = traces.Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("leptonica: Error in pixCreate", 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with("\r\n"));
}

TEST(Recognition, LendsEachUserItsOwnRecogniserAndKeepsAsManyAsWereInUse) {
  KOVA::internal::RecognizerPool& pool = KOVA::internal::RecognizerPool::Instance();
  pool.Unload();
  constexpr size_t kAtOnce = KOVA::internal::RecognizerPool::kIdleLimit + 2;
  const auto lendAll = [&] {
    std::vector<std::shared_ptr<KOVA::internal::RecognizerLease>> leases;
    std::set<tesseract::TessBaseAPI*> recognisers;
    for (size_t n = 0; n < kAtOnce; ++n) {
      leases.push_back(pool.Acquire(kSystemModels, {"eng"}, tesseract::OEM_LSTM_ONLY));
      recognisers.insert(leases.back()->Use());
    }
    EXPECT_EQ(recognisers.size(), kAtOnce);
    EXPECT_EQ(recognisers.count(nullptr), 0U);
  };
  lendAll();
  EXPECT_EQ(pool.IdleCount(), kAtOnce);
  const size_t started = pool.StartCount();
  lendAll();
  EXPECT_EQ(pool.StartCount(), started);
  pool.Unload();
}

// A document of more pages than the pool keeps results for, recognised and then written in
// order: only the pages whose results could not be kept are recognised again, each once.
TEST(Recognition, PagesWrittenInOrderAreRecognisedAgainOnlyWhenTheirResultsWereGivenUp) {
  using KOVA::internal::RecognizerPool;
  RecognizerPool& pool = RecognizerPool::Instance();
  pool.Unload();
  const auto recognise = [&pool] {
    auto lease = pool.Acquire(kSystemModels, {"eng"}, tesseract::OEM_LSTM_ONLY);
    EXPECT_NE(lease->Use(), nullptr);
    lease->Park();
    return lease;
  };
  constexpr size_t kPages = RecognizerPool::kPerModels + 3;
  std::vector<std::shared_ptr<KOVA::internal::RecognizerLease>> pages;
  for (size_t n = 0; n < kPages; ++n) pages.push_back(recognise());
  size_t again = 0;
  for (auto& page : pages) {
    if (page->Use() == nullptr) {
      ++again;
      page = recognise();
      ASSERT_NE(page->Use(), nullptr);
    }
    page->Park();
  }
  EXPECT_EQ(again, kPages - RecognizerPool::kPerModels);
  pages.clear();
  pool.Unload();
}

// Pages recognised on several threads at once, each turned its own way, come out right: every
// recognition has recognisers of its own. Run under the sanitizers too.
TEST(Recognition, ReadsPagesOnSeveralThreadsAtOnce) {
  TempDir dir;
  const struct {
    const char* file;
    std::vector<std::string> lines;
    double turn;
    int rotation;
  } pages[] = {
      {"one.png", EnglishLines(), 0, 0},
      {"two.png",
       {"Pack my box with five dozen liquor jugs.", "Sphinx of black quartz, judge my vow."},
       180,
       180},
      {"three.png",
       {"How vexingly quick daft zebras jump!", "The five boxing wizards jump quickly."},
       90,
       270},
  };
  for (const auto& page : pages) {
    PageSpec spec;
    spec.lines = page.lines;
    spec.turnDegrees = page.turn;
    RenderPage(spec, dir / page.file);
  }
  std::vector<std::vector<std::string>> texts(std::size(pages));
  std::vector<std::vector<int>> rotations(std::size(pages));
  {
    std::vector<std::jthread> threads;
    for (size_t n = 0; n < std::size(pages); ++n)
      threads.emplace_back([&, n] {
        for (int round = 0; round < 2; ++round) {
          try {
            const KOVA::CPage page = RecognisePicture(dir / pages[n].file, {0});
            texts[n].push_back(KOVA::PageText(page.GetLayout()));
            rotations[n].push_back(page.GetLayout().rotation);
          } catch (const std::exception& error) {
            texts[n].push_back(error.what());
            rotations[n].push_back(-1);
          }
        }
      });
  }
  for (size_t n = 0; n < std::size(pages); ++n) {
    SCOPED_TRACE(pages[n].file);
    ASSERT_EQ(texts[n].size(), 2U);
    for (size_t round = 0; round < 2; ++round) {
      EXPECT_LE(CharacterErrorRate(JoinLines(pages[n].lines), texts[n][round]), 0.02)
          << texts[n][round];
      EXPECT_EQ(rotations[n][round], pages[n].rotation);
    }
  }
}

} // namespace
} // namespace tessavo::test
