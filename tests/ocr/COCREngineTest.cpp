// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/COCREngine.h"

#include "ocr/LanguageCatalogue.h"
#include "ocr/engine/internal/RecognizerPool.h"
#include "tests/ocr/engine/EngineTestSupport.h"
#include "tests/support/PageRenderer.h"

#include <algorithm>
#include <ostream>
#include <vector>

namespace tessavo::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Translates catalogue indices one for one and keeps their order, so the result can be compared
// directly with the context's language list.
std::vector<KOVA::KOVA_LANGUAGE> EngineCodes(const std::vector<std::int32_t>& indices) {
  std::vector<KOVA::KOVA_LANGUAGE> codes;
  for (const std::int32_t index : indices) codes.push_back(LanguageIndexToEngineCode(index));
  return codes;
}

struct ResolutionCase {
  int stated;
  // Unsigned to match layout.resolution, so that EXPECT_EQ compares values of like sign.
  unsigned recognisedAt;
};

class StatedResolution : public ::testing::TestWithParam<ResolutionCase> {};

// A grey picture stating 72 dots per inch is read as 300; other resolutions are kept.
TEST_P(StatedResolution, DecidesTheResolutionThePageIsRecognisedAt) {
  TempDir dir;
  PageSpec spec;
  spec.lines = EnglishLines();
  spec.dotsPerInch = 72;
  // At 72 dots per inch a 40 point letter is 40 pixels high, which is large enough to read. With a
  // small size the low pixel count could spoil the text and hide what this test is about.
  spec.pointSize = 40;
  spec.grey = true;
  // This is only the number stated in the file; the pixels are drawn at 72 dots per inch in every
  // case. The cases therefore differ in nothing but the statement.
  spec.storedResolution = GetParam().stated;
  RenderPage(spec, dir / "temp.bmp");
  COCREngine engine;
  engine.Recognize(std::vector<std::int32_t>{1}, dir / "temp.bmp");

  const KOVA::CPageLayout& layout = engine.Page().GetLayout();
  EXPECT_EQ(layout.resolution, GetParam().recognisedAt);
  // Up to two wrong characters in a hundred are accepted, since recognition need not be perfect
  // for the resolution to be right.
  EXPECT_LE(CharacterErrorRate(JoinLines(spec.lines), KOVA::PageText(layout)), 0.02)
      << KOVA::PageText(layout);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, StatedResolution,
                         ::testing::Values(ResolutionCase{72, 300}, ResolutionCase{96, 96},
                                           ResolutionCase{200, 200}),
                         [](const auto& param) { return std::to_string(param.param.stated); });

struct PositionCase {
  const char* name;
  double turnDegrees; // the page as scanned, turned clockwise
  // Together with the scan's turn it makes a full circle: a page turned right by 90 needs another
  // 270, and one upside down needs 180 more.
  int rotation;       // what the recognition must have turned it by to stand it upright
  // A small tilt is not a quarter turn, so the page turned by 4 degrees has rotation 0 and the
  // whole 4 appears here.
  double skew;        // degrees it must have straightened it by, roughly
};

void PrintTo(const PositionCase& page, std::ostream* out) {
  *out << page.name;
}

class PagePosition : public ::testing::TestWithParam<PositionCase> {};

// A page scanned sideways, upside down or crooked is stood upright and straightened before it is
// read, so its text comes out as it was written.
TEST_P(PagePosition, IsTurnedUprightAndStraightenedBeforeItIsRead) {
  TempDir dir;
  PageSpec spec;
  // Enough text for the orientation detection, little enough for a small page.
  spec.lines = {"The quick brown fox jumps over the lazy dog.",
                "Pack my box with five dozen liquor jugs."};
  spec.pointSize = 12;
  spec.dotsPerInch = 200;
  spec.turnDegrees = GetParam().turnDegrees;
  RenderPage(spec, dir / "page.png");

  COCREngine engine;
  engine.Recognize(std::vector<std::int32_t>{1}, dir / "page.png");

  const KOVA::CPageLayout& layout = engine.Page().GetLayout();
  EXPECT_EQ(layout.rotation, GetParam().rotation);
  // The angle is estimated from the picture, so half a degree either way is allowed.
  EXPECT_NEAR(layout.skewAngle, GetParam().skew, 0.5);
  EXPECT_LE(CharacterErrorRate(JoinLines(spec.lines), KOVA::PageText(layout)), 0.02)
      << KOVA::PageText(layout);
}

INSTANTIATE_TEST_SUITE_P(Positions, PagePosition,
                         ::testing::Values(PositionCase{"TurnedRight", 90, 270, 0},
                                           PositionCase{"UpsideDown", 180, 180, 0},
                                           PositionCase{"Skewed", 4, 0, 4}),
                         [](const auto& param) { return std::string(param.param.name); });

// The second recognition replaces every handle; whoever kept the first page still has it.
TEST(COCREngine, ASecondRecognitionReplacesEngineContextRecognitionAndPage) {
  TempDir dir;
  const std::string firstText = RenderLines(dir / "first.bmp", {"The first page of the day"});
  const std::string secondText = RenderLines(dir / "second.bmp", {"Zweite Seite über Bären"});

  COCREngine engine;
  // Before the first recognition the accessors can be called, but all four handles are empty.
  EXPECT_TRUE(engine.Engine().IsEmpty() && engine.Context().IsEmpty() &&
              engine.PageRecognition().IsEmpty() && engine.Page().IsEmpty());
  engine.Recognize(std::vector<std::int32_t>{1}, dir / "first.bmp");
  // These copies are taken before the second call so that the old handles can be compared with the
  // new ones, and so that the first page can still be read at the end.
  const KOVA::CKOVA firstEngine = engine.Engine();
  const KOVA::COcrContext firstContext = engine.Context();
  const KOVA::CPageRecognition firstRecognition = engine.PageRecognition();
  const KOVA::CPage firstPage = engine.Page();

  engine.Recognize(std::vector<std::int32_t>{2}, dir / "second.bmp");

  EXPECT_FALSE(engine.Engine() == firstEngine);
  EXPECT_FALSE(engine.Context() == firstContext);
  EXPECT_FALSE(engine.PageRecognition() == firstRecognition);
  EXPECT_FALSE(engine.Page() == firstPage);
  EXPECT_EQ(KOVA::PageText(engine.Page().GetLayout()), secondText);
  EXPECT_EQ(KOVA::PageText(firstPage.GetLayout()), firstText);
}

// Eight languages reach the engine whole and in the stored order; a longer list is cut to its
// first eight; a list of languages without an engine language of their own still recognises.
TEST(COCREngine, HandsTheLanguagesToTheEngineInOrder) {
  TempDir dir;
  const std::string text = RenderLines(dir / "temp.bmp", EnglishLines());
  COCREngine engine;

  // The order follows neither the index nor the model name, so a context that sorted its languages
  // would fail the checks below.
  const std::vector<std::int32_t> eight = {10, 3, 2, 1, 4, 5, 11, 32};
  engine.Recognize(eight, dir / "temp.bmp");
  EXPECT_THAT(engine.Context().GetLanguages(), ElementsAreArray(EngineCodes(eight)));
  EXPECT_THAT(engine.Context().GetModels(),
              ElementsAreArray({"nld", "fra", "deu", "eng", "spa", "ita", "por", "rus"}));

  std::vector<std::int32_t> ten = eight;
  // The two extra languages come last, in ninth and tenth place. The context must end up with the
  // same list as for the eight.
  ten.insert(ten.end(), {6, 56});
  engine.Recognize(ten, dir / "temp.bmp");
  EXPECT_THAT(engine.Context().GetLanguages(), ElementsAreArray(EngineCodes(eight)));

  const std::vector<std::int32_t> noEngineLanguage = {26, 70, 0}; // Numeric, Russian-English, none
  engine.Recognize(noEngineLanguage, dir / "temp.bmp");
  // Languages without an engine code keep their places as None instead of being dropped. As none
  // of the three brings a model, eng is loaded alone, which is enough to read this English page.
  EXPECT_THAT(engine.Context().GetLanguages(),
              ElementsAreArray(std::vector(3, KOVA::KOVA_LANGUAGE::None)));
  EXPECT_THAT(engine.Context().GetModels(), ElementsAreArray({"eng"}));
  EXPECT_LE(CharacterErrorRate(text, KOVA::PageText(engine.Page().GetLayout())), 0.02);
}

// A failing step leaves at once: what it would have replaced keeps the last recognition's value.
TEST(COCREngine, AFailureKeepsTheHandlesOfTheStepsNotReached) {
  TempDir dir;
  const std::string text = RenderLines(dir / "temp.bmp", {"Kept after a failure"});
  COCREngine engine;
  engine.Recognize(std::vector<std::int32_t>{1}, dir / "temp.bmp");
  const KOVA::CKOVA engineBefore = engine.Engine();
  const KOVA::COcrContext contextBefore = engine.Context();
  const KOVA::CPage pageBefore = engine.Page();

  try {
    // The engine and the context are made before the picture is opened, so both are already new
    // when the missing file raises the error. The page comes later and stays the old one.
    engine.Recognize(std::vector<std::int32_t>{1}, dir / "missing.bmp");
    // FAIL also returns from the test, whereas ADD_FAILURE would let it run on to checks that make
    // no sense without the error.
    FAIL() << "a missing picture was recognised";
  } catch (const KOVA::CKOVAError& error) {
    EXPECT_THAT(error.what(),
                HasSubstr("cannot read the picture '" + (dir / "missing.bmp").string() +
                          "': the file does not exist"));
  }
  EXPECT_FALSE(engine.Engine() == engineBefore);
  EXPECT_FALSE(engine.Context() == contextBefore);
  EXPECT_TRUE(engine.Page() == pageBefore);

  {
    // Only eng and osd are provided here, so a request for German must fail for want of its model.
    ModelFolder models({"eng", "osd"});
    // Fresh copies are needed because the failed call above has already replaced the engine and
    // the context.
    const KOVA::CKOVA engineBeforeGerman = engine.Engine();
    const KOVA::COcrContext contextBeforeGerman = engine.Context();
    try {
      engine.Recognize(std::vector<std::int32_t>{2, 1}, dir / "temp.bmp");
      FAIL() << "German was recognised without its model";
    } catch (const KOVA::CKOVAError& error) {
      EXPECT_EQ(error.GetKind(), KOVA::CKOVAError::Kind::MissingModel);
      EXPECT_THAT(error.what(), HasSubstr("install the Debian package tesseract-ocr-deu"));
    }
    EXPECT_FALSE(engine.Engine() == engineBeforeGerman);
    // This failure comes one step earlier than the missing picture: the engine is new, but the
    // context could not be made without the German model, so the old one remains.
    EXPECT_TRUE(engine.Context() == contextBeforeGerman);
  }
  // After two failures the page still holds the text of the only recognition that succeeded.
  EXPECT_EQ(KOVA::PageText(engine.Page().GetLayout()), text);
}

// Stops the recognition it watches once told `stopAt` percent or more; records what it was told.
class StoppingMonitor final : public KOVA::RecognitionMonitor {
public:
  explicit StoppingMonitor(int stopAt) : stopAt_(stopAt) {}
  void Progress(int percent) override { told.push_back(percent); }
  bool Cancelled() const override { return !told.empty() && told.back() >= stopAt_; }
  std::vector<int> told;

private:
  int stopAt_;
};

TEST(COCREngine, AMonitorSeesTheProgressAndACancelLeavesTheLastResultAsItWas) {
  TempDir dir;
  // Lines enough for Tesseract to tell its progress word by word.
  const std::string first = RenderLines(dir / "first.bmp", EnglishLines());
  RenderLines(dir / "second.bmp", {"A page read only in part", "and never finished"});
  COCREngine engine;
  StoppingMonitor watching(101); // never stops
  engine.Recognize(std::vector<std::int32_t>{1}, dir / "first.bmp", &watching);
  ASSERT_GE(watching.told.size(), 3U);
  EXPECT_TRUE(std::is_sorted(watching.told.begin(), watching.told.end()));
  EXPECT_EQ(watching.told.back(), 100);
  // Tesseract's own steps are among them, between the page standing upright and its end.
  EXPECT_TRUE(std::any_of(watching.told.begin(), watching.told.end(),
                          [](int percent) { return percent > 5 && percent < 95; }));
  const RecognisedPage before = engine.Result();

  for (const int stopAt : {0, 10}) {
    SCOPED_TRACE(stopAt);
    StoppingMonitor stopping(stopAt);
    try {
      engine.Recognize(std::vector<std::int32_t>{1}, dir / "second.bmp", &stopping);
      FAIL() << "the recognition was not stopped";
    } catch (const KOVA::CKOVAError& error) {
      EXPECT_EQ(error.GetKind(), KOVA::CKOVAError::Kind::Cancelled);
    }
    EXPECT_TRUE(engine.Page() == before.page);
    EXPECT_TRUE(engine.Engine() == before.engine);
    EXPECT_EQ(KOVA::PageText(engine.Page().GetLayout()), first);
  }
}

TEST(COCREngine, ReleasesTheKeptRecognisersWhenDestroyed) {
  TempDir dir;
  const std::string text = RenderLines(dir / "temp.bmp", {"Gone with the engine"});
  // Declared outside the block so that it outlives the engine that produced the page.
  KOVA::CPage kept;
  {
    COCREngine engine;
    engine.Recognize(std::vector<std::int32_t>{1}, dir / "temp.bmp");
    kept = engine.Page();
    // Makes sure that the recognition left idle recognisers in the pool; without this the zero
    // below would prove nothing.
    EXPECT_GT(KOVA::internal::RecognizerPool::Instance().IdleCount(), 0U);
  }
  // The pool is reached through a shared instance and outlives the engine, so it is the engine's
  // destruction that must empty it. The count covers the whole pool, so idle recognisers left by
  // anything else would fail this too.
  EXPECT_EQ(KOVA::internal::RecognizerPool::Instance().IdleCount(), 0U);
  // The kept page does not depend on the engine or the pool: its layout can still be read after
  // both have let go of their recognisers.
  EXPECT_EQ(KOVA::PageText(kept.GetLayout()), text);
}

} // namespace
} // namespace tessavo::test
