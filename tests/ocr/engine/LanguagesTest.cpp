// SPDX-License-Identifier: GPL-3.0-or-later
#include "EngineTestSupport.h"

#include "ocr/engine/CLngUtils.h"
#include "ocr/engine/internal/Models.h"
#include "tests/support/PageRenderer.h"

namespace tessavo::test {
namespace {

using KOVA::CKOVAError;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

struct ModelCase {
  std::vector<int> languages;
  std::vector<std::string> models;
};

TEST(Languages, MapToTheirOwnModelElseTheirScriptsInOrderOfUse) {
  // A repeated model keeps its first place, and code 101 adds none: {101, 2, 101} leaves only fra,
  // while a list left with nothing falls back to eng.
  const std::vector<ModelCase> cases = {
      {{0}, {"eng"}},
      {{1, 0}, {"deu", "eng"}},
      {{0, 5, 0}, {"eng"}}, // English (USA) and (UK) share a model
      {{101}, {"eng"}},     // nothing left: English
      {{}, {"eng"}},
      {{101, 2, 101}, {"fra"}},
      {{52, 54, 0}, {"Latin", "eng"}}, // Aymara and Friulian read with the Latin script
      {{130}, {"Cyrillic"}},           // Bosnian (Cyrillic)
      {{49, 26, 102}, {"chi_sim", "rus", "srp_latn"}},
      {{0, 1, 2, 3, 4, 9, 10, 26}, {"eng", "deu", "fra", "spa", "ita", "nld", "por", "rus"}},
  };
  for (const ModelCase& c : cases)
    EXPECT_THAT(KOVA::internal::ResolveModels(Codes(c.languages)).models,
                ElementsAreArray(c.models))
        << ::testing::PrintToString(c.languages);

  // 106 and 114 are the ends of the gap that the next test skips. Such codes are refused, not
  // passed over as 101 is.
  for (const int code : {-1, 106, 114, 137, 1000})
    EXPECT_THROW(KOVA::internal::ResolveModels(Codes({code})), CKOVAError) << code;
  // Package names take a hyphen for the underscore. Script models use the four-letter script code,
  // so Latin gives latn and not latin.
  EXPECT_THAT(KOVA::internal::ModelPackage("chi_sim"), "tesseract-ocr-chi-sim");
  EXPECT_THAT(KOVA::internal::ModelPackage("Latin"), "tesseract-ocr-script-latn");
  EXPECT_THAT(KOVA::internal::ModelPackage("HanT"), "tesseract-ocr-script-hant");
}

TEST(Languages, EveryCodeOfTheEngineHasAModel) {
  // The last code is included, so raising kLastLanguageCode without adding a model for the new
  // code fails here.
  for (int code = 0; code <= KOVA::kLastLanguageCode; ++code) {
    if (code == 101 || (code >= 106 && code <= 114)) continue;
    EXPECT_TRUE(KOVA::internal::FindLanguageModel(static_cast<KOVA::KOVA_LANGUAGE>(code))) << code;
  }
}

TEST(Languages, ContextTakesUpToEightLanguagesInTheirOrder) {
  // Deliberately out of numeric order, so sorting anywhere on the way would show in both checks
  // below.
  const std::vector<KOVA::KOVA_LANGUAGE> eight = Codes({9, 2, 1, 0, 3, 4, 10, 26});
  const KOVA::COcrContext context = KOVA::COcrContext::Create(eight, 0, 2, 0, 0);
  EXPECT_THAT(context.GetLanguages(), ElementsAreArray(eight));
  EXPECT_THAT(context.GetModels(),
              ElementsAre("nld", "fra", "deu", "eng", "spa", "ita", "por", "rus"));

  // Codes 0 and 5 share eng, so these nine languages need only eight models and are still refused:
  // the limit counts languages, not models.
  const std::vector<KOVA::KOVA_LANGUAGE> nine = Codes({0, 1, 2, 3, 4, 5, 9, 10, 26});
  try {
    KOVA::COcrContext::Create(nine, 0, 2, 0, 0);
    FAIL() << "nine languages were taken";
  } catch (const CKOVAError& error) {
    EXPECT_EQ(error.GetKind(), CKOVAError::Kind::InvalidArgument);
    EXPECT_THAT(error.what(), HasSubstr("at most 8 recognition languages"));
  }
  // This call and the next each change one number of the accepted call above, so that number alone
  // causes the refusal.
  EXPECT_THROW(KOVA::COcrContext::Create(Codes({0}), 1, 2, 0, 0), CKOVAError);
  EXPECT_THROW(KOVA::COcrContext::Create(Codes({0}), 0, 2, 0, 1), CKOVAError);
}

TEST(Languages, AMissingModelIsNamedWithItsPackage) {
  // Both eng and osd are present, which leaves deu as the only model that can be reported.
  ModelFolder models({"eng", "osd"});
  try {
    KOVA::COcrContext::Create(Codes({0, 1}), 0, 2, 0, 0);
    FAIL() << "a context was made without the German model";
  } catch (const CKOVAError& error) {
    EXPECT_EQ(error.GetKind(), CKOVAError::Kind::MissingModel);
    // The whole message is compared, including the folder, which shows that the engine looked in
    // this one.
    EXPECT_EQ(std::string(error.what()), "the recognition model 'deu' is not installed in " +
                                             models.Path().string() +
                                             "; install the Debian package tesseract-ocr-deu");
  }
}

TEST(Languages, AMissingOrientationModelIsNamedWithItsPackage) {
  TempDir dir;
  RenderLines(dir / "page.png", {"A line of text"});
  // The page's language has its model here, so only the orientation model can be missing.
  ModelFolder models({"eng"});
  try {
    RecognisePicture(dir / "page.png", {0});
    FAIL() << "the page was recognised without the orientation model";
  } catch (const CKOVAError& error) {
    EXPECT_EQ(error.GetKind(), CKOVAError::Kind::MissingModel);
    EXPECT_THAT(error.what(), HasSubstr("install the Debian package tesseract-ocr-osd"));
  }
}

TEST(Languages, ModelsKeptInScriptFolderAreFound) {
  TempDir dir;
  std::filesystem::create_directory(dir / "script");
  std::filesystem::create_symlink(kSystemModels / "Latin.traineddata",
                                  dir / "script" / "Latin.traineddata");
  // The name found keeps its subfolder and drops the .traineddata ending; a model directly in the
  // folder has no prefix, and an absent one gives nullopt rather than an error.
  EXPECT_EQ(KOVA::internal::InstalledModelName(dir.Path(), "Latin"), "script/Latin");
  EXPECT_EQ(KOVA::internal::InstalledModelName(kSystemModels, "Latin"), "Latin");
  EXPECT_EQ(KOVA::internal::InstalledModelName(dir.Path(), "eng"), std::nullopt);
}

struct CompatibilityCase {
  const char* what;
  std::vector<int> languages;
  int compatible;
};

TEST(Languages, CompatibleWhenModelsAreThereAndOneScriptBesidesLatin) {
  // fra and Cyrillic are left out for the cases about missing models. jpn and chi_sim are both
  // present, so Japanese with Chinese fails only for its two scripts. The nine-language case
  // repeats two installed languages, so repeats count towards the limit.
  ModelFolder models({"eng", "deu", "rus", "jpn", "chi_sim", "Latin"});
  const std::vector<CompatibilityCase> cases = {
      {"English alone", {0}, 1},
      {"German and English", {1, 0}, 1},
      {"Russian with Latin languages", {26, 1, 0}, 1},
      {"Aymara through the Latin script", {52, 0}, 1},
      {"no engine language: English", {101}, 1},
      {"nothing: English", {}, 1},
      {"Japanese and Chinese: two scripts besides Latin", {47, 49}, 0},
      {"Russian and Japanese", {26, 47, 0}, 0},
      {"French, whose model is missing", {2}, 0},
      {"Bosnian (Cyrillic), its script model is missing", {130}, 0},
      {"an unknown code", {110}, 0},
      {"nine languages", {0, 1, 0, 1, 0, 1, 0, 1, 0}, 0},
  };
  for (const CompatibilityCase& c : cases)
    EXPECT_EQ(KOVA::CLngUtils::TestCompatibility(Codes(c.languages)), c.compatible) << c.what;
}

} // namespace
} // namespace tessavo::test
