// SPDX-License-Identifier: GPL-3.0-or-later
// The document's pages recognised in the background as they come: each once, again only when it
// changes or the languages do, the outputs then reading what was kept; a page changed while it
// is read, and a scan, never get a stale or late result.
#include "base/StoredSettings.h"
#include "ocr/LanguageCatalogue.h"
#include "page/PageBytes.h"
#include "page/PictureFiles.h"
#include "tests/support/PageRenderer.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/PageFixture.h"
#include "ui/BackgroundRecognition.h"
#include "ui/PageController.h"

#include <QFile>

#include <gmock/gmock.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace tessavo {
namespace {

namespace fs = std::filesystem;
using test::PageWorld;
using test::Q;
using test::RecordingUi;

const std::vector<std::string> kPageLines = {"The first page of the letter",
                                             "A second page goes on", "The third page ends it"};

struct Pages {
  explicit Pages(unsigned threads) {
    page = world.MakePage(ui, QString(), nullptr, nullptr, threads);
    page->OnInitDialog();
    for (std::size_t i = 0; i < kPageLines.size(); ++i) {
      const fs::path picture = world.work / ("page" + std::to_string(i) + ".png");
      test::RenderLines(picture, {kPageLines[i]});
      page->LoadPicture(Q(picture));
    }
  }
  void Wait() {
    if (page->Background()) page->Background()->WaitIdle();
  }
  // Save Text of the whole document as plain text.
  std::string SaveText() {
    const fs::path saved = world.work / "out.txt";
    fs::remove(saved);
    ui.savePath = Q(saved);
    page->OnSaveText();
    QFile file(Q(saved));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << ui.messages.join(QStringLiteral("; ")).toStdString();
    return file.readAll().toStdString();
  }
  void ChooseLanguages(std::vector<int> languages) {
    ui.settingsDialog = [this, languages] {
      world.settings.WriteProfileInt(kSettingsSection, settings::kRecognitionLanguageCount,
                                     static_cast<int>(languages.size()));
      for (std::size_t i = 0; i < languages.size(); ++i)
        world.settings.WriteProfileInt(kSettingsSection,
                                       settings::RecognitionLanguageKey(static_cast<int>(i)),
                                       languages[i]);
      return true;
    };
    page->OnSetting();
  }

  PageWorld world;
  RecordingUi ui;
  std::unique_ptr<PageController> page;
};

TEST(BackgroundRecognition, EachPageIsReadOnceAndAgainOnlyWhenItOrTheLanguagesChange) {
  struct Case {
    const char* name;
    std::function<void(Pages&)> act; // after the pages were read in the background
    int recognitions;                // in all, in the background
  };
  const Case cases[] = {
      {"the pages as they came", [](Pages&) {}, 3},
      {"a turn reads the page shown again", [](Pages& p) { p.page->OnRotateRight(); }, 4},
      {"undo gives a new state of the page to read",
       [](Pages& p) {
         p.page->OnRotateRight();
         p.Wait();
         p.page->OnUndo();
       },
       5},
      {"choosing, moving and taking back a page read nothing",
       [](Pages& p) {
         p.page->OnChoosePage(0);
         p.page->OnMovePage(0, 2);
         p.page->OnRemovePage(1);
         p.page->OnUndoRemovePage();
       },
       3},
      {"other languages read every page again",
       [](Pages& p) { p.ChooseLanguages({kEnglishUsaLanguageIndex, 2}); }, 6},
      {"settings closed with the same languages read nothing",
       [](Pages& p) { p.ChooseLanguages({kEnglishUsaLanguageIndex}); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pages pages(2);
    pages.Wait();
    c.act(pages);
    pages.Wait();
    EXPECT_EQ(pages.page->RecognitionsRun(), c.recognitions);

    // The output reads what was kept, telling each page as it takes it.
    const std::string text = pages.SaveText();
    EXPECT_EQ(pages.page->RecognitionsRun(), c.recognitions);
    EXPECT_EQ(pages.ui.Recognitions(), 0);
    std::vector<int> told;
    for (const auto& shown : pages.ui.progress)
      if (shown && shown->pages == 3 && (told.empty() || told.back() != shown->page))
        told.push_back(shown->page);
    EXPECT_THAT(told, ::testing::ElementsAre(1, 2, 3));
    EXPECT_THAT(text, ::testing::HasSubstr("page goes on"));
  }
}

TEST(BackgroundRecognition, TheDocumentWrittenIsTheOneReadAtSaveTime) {
  // Saved at once: the output waits for the pages the background is reading, not reading them
  // a second time.
  Pages background(2);
  Pages atSave(0);
  ASSERT_EQ(atSave.page->Background(), nullptr);
  const std::string written = background.SaveText();
  EXPECT_EQ(background.page->RecognitionsRun(), 3);
  EXPECT_EQ(written, atSave.SaveText());
  EXPECT_EQ(atSave.page->RecognitionsRun(), 3);
  // A PDF shows the pictures, which the kept layouts have let go of: it reads the pages again,
  // and then the copies read nothing more.
  background.ui.savePath = Q(background.world.work / "out.pdf");
  background.page->OnPdf();
  EXPECT_TRUE(fs::is_regular_file(background.world.work / "out.pdf"))
      << background.ui.messages.join(QStringLiteral("; ")).toStdString();
  EXPECT_EQ(background.page->RecognitionsRun(), 6);
  background.page->OnPasteText();
  ASSERT_TRUE(background.ui.clipboardText);
  EXPECT_EQ(background.ui.clipboardText->toStdString(), written);
  EXPECT_EQ(background.page->RecognitionsRun(), 6);
}

TEST(BackgroundRecognition, ACopyOfTheOnePageShownReadsWhatTheBackgroundKept) {
  PageWorld world;
  RecordingUi ui;
  auto page = world.MakePage(ui, QString(), nullptr, nullptr, 1);
  page->OnInitDialog();
  const fs::path picture = world.work / "page.png";
  test::RenderLines(picture, {"One page alone"});
  page->LoadPicture(Q(picture));
  page->Background()->WaitIdle();
  ASSERT_EQ(page->RecognitionsRun(), 1);
  page->OnPasteText();
  ASSERT_TRUE(ui.clipboardText);
  EXPECT_EQ(ui.clipboardText->toStdString(), "One page alone\n");
  EXPECT_EQ(page->RecognitionsRun(), 1);
  // Its PDF shows the picture: the page is read for it.
  ui.savePath = Q(world.work / "one.pdf");
  page->OnPdf();
  EXPECT_TRUE(fs::is_regular_file(world.work / "one.pdf"))
      << ui.messages.join(QStringLiteral("; ")).toStdString();
  EXPECT_EQ(page->RecognitionsRun(), 2);
}

// --- The recogniser alone ---

std::string EncodedPage(const fs::path& picture, const std::string& line) {
  test::RenderLines(picture, {line});
  return page::EncodePage(page::LoadPicture(picture.string()).picture);
}

TEST(BackgroundRecognition, APageChangedWhileReadKeepsOnlyItsNewestResult) {
  test::TempDir work;
  const std::string before = EncodedPage(work.Path() / "before.png", "The page as it was");
  const std::string after = EncodedPage(work.Path() / "after.png", "The page as it is");
  RecognitionCache cache(8);
  BackgroundRecognition background(2, cache);
  const RecognitionKey old{5, 1, {kEnglishUsaLanguageIndex}}, now{5, 2, {kEnglishUsaLanguageIndex}};
  background.Queue(old, before);
  // The change comes once the old state is being read (or is read already).
  while (background.Recognitions() == 0) std::this_thread::yield();
  background.Queue(now, after);
  EXPECT_TRUE(background.Pending(now));
  background.WaitIdle();
  EXPECT_FALSE(cache.Contains(old));
  ASSERT_TRUE(cache.Contains(now));
  const std::optional<RecognisedPage> kept = cache.Find(now);
  COCREngine writer;
  writer.Adopt(*kept);
  const fs::path text = work.Path() / "now.txt";
  writer.SaveText(text);
  QFile file(Q(text));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_THAT(file.readAll().toStdString(), ::testing::HasSubstr("as it is"));
}

TEST(BackgroundRecognition, NothingIsReadWhilePausedAndAnEndDoesNotWaitForTheQueue) {
  test::TempDir work;
  const std::string content = EncodedPage(work.Path() / "page.png", "Read after the scan");
  RecognitionCache cache(8);
  {
    BackgroundRecognition background(1, cache);
    background.Pause(true);
    background.Queue({1, 1, {kEnglishUsaLanguageIndex}}, content);
    background.Queue({2, 1, {kEnglishUsaLanguageIndex}}, content);
    background.WaitIdle();
    EXPECT_EQ(background.Recognitions(), 0);
    background.Pause(false);
    background.WaitIdle();
    EXPECT_EQ(background.Recognitions(), 2);
    EXPECT_EQ(cache.Size(), 2U);
    // A page that cannot be read back is left for the output command to tell.
    background.Queue({3, 1, {kEnglishUsaLanguageIndex}}, "not a page");
    background.WaitIdle();
    EXPECT_FALSE(cache.Contains({3, 1, {kEnglishUsaLanguageIndex}}));
    for (std::uint64_t n = 4; n < 40; ++n) background.Queue({n, 1, {kEnglishUsaLanguageIndex}}, content);
  }
  // The queue was dropped at the end, the running page stopped.
  EXPECT_LT(cache.Size(), 10U);
}

} // namespace
} // namespace tessavo
