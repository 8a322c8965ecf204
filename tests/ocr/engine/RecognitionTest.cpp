#include "EngineTestSupport.h"

#include "ocr/engine/CKOVASetup.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/internal/Recognition.h"
#include "ocr/engine/internal/RecognizerPool.h"
#include "tests/support/PageRenderer.h"

#include <cmath>
#include <memory>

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

} // namespace
} // namespace tessavo::test
