// SPDX-License-Identifier: GPL-3.0-or-later
// The document's pages recognised in the background as they come: each once, again only when it
// changes or the languages do, the outputs then reading what was kept; a page changed while it
// is read, and a scan, never get a stale or late result.
#include "base/StoredSettings.h"
#include "document/Document.h"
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

#include <chrono>
#include <condition_variable>
#include <algorithm>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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

// Holds the first recognition that gets under way (past 0 %) where it stands until released, so
// that a test acts while a page is being read. Bounded: a test that never releases it fails
// rather than hangs.
class Hold {
public:
  void Watch(BackgroundRecognition& background) {
    background.WatchProgress([this](const RecognitionKey& key, int percent) { At(key, percent); });
  }
  // Waits until a recognition is held; its key.
  std::optional<RecognitionKey> WaitHeld() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kBound, [this] { return held_.has_value(); });
    return held_;
  }
  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

private:
  static constexpr std::chrono::seconds kBound{30};
  void At(const RecognitionKey& key, int percent) {
    std::unique_lock lock(mutex_);
    // Held once: a hold that timed out lets the recognition go on.
    if (released_ || percent == 0 || held_) return;
    held_ = key;
    changed_.notify_all();
    changed_.wait_for(lock, kBound, [this] { return released_; });
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<RecognitionKey> held_;
  bool released_ = false;
};

struct Pages {
  // `blockWorkFolder`: the document cannot use its work folder and keeps its pages in memory.
  explicit Pages(unsigned threads, Hold* hold = nullptr, bool blockWorkFolder = false) {
    if (blockWorkFolder) {
      fs::create_directories(world.work / "Tessavo");
      QFile blocker(Q(world.work / "Tessavo" / "document"));
      EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    page = world.MakePage(ui, QString(), nullptr, nullptr, threads);
    page->OnInitDialog();
    if (hold) hold->Watch(*page->Background());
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

// Other languages queue every page at once: the waiting jobs hold where each page is, not its
// picture, which is read when its job starts; pages the work folder could not take are read from
// the memory that holds them.
TEST(BackgroundRecognition, WaitingJobsHoldNoPicturesOfTheirOwn) {
  for (const bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "pages only in memory" : "pages in the work folder");
    Pages pages(2, nullptr, inMemory);
    const document::Document& document = pages.page->Document().Document();
    ASSERT_EQ(document.PagesInMemory(), inMemory ? 3U : 0U);
    pages.Wait();
    pages.page->Background()->Pause(true); // a scan runs
    pages.ChooseLanguages({kEnglishUsaLanguageIndex, 2});
    std::size_t inDocument = 0;
    for (std::size_t i = 0; i < document.Count(); ++i)
      if (inMemory) inDocument += document.Content(i).value_or("").size();
    EXPECT_EQ(pages.page->Background()->HeldBytes(), inDocument);
    pages.page->Background()->Pause(false);
    pages.Wait();
    EXPECT_EQ(pages.page->RecognitionsRun(), 6);
    EXPECT_THAT(pages.SaveText(), ::testing::HasSubstr("third page ends"));
    EXPECT_EQ(pages.page->RecognitionsRun(), 6);
  }
}

// A page taken out is not read: its waiting job goes, its recognition under way stops and keeps
// nothing; taken back, it is read again since its result is gone.
TEST(BackgroundRecognition, APageTakenOutIsNotReadAndComesBackToBeRead) {
  Hold hold;
  Pages pages(1, &hold);
  const std::optional<RecognitionKey> first = hold.WaitHeld();
  ASSERT_TRUE(first);
  pages.page->OnRemovePage(0); // being read
  pages.page->OnRemovePage(0); // waiting
  hold.Release();
  pages.Wait();
  EXPECT_EQ(pages.page->RecognitionsRun(), 2); // the first begun, and the third
  EXPECT_FALSE(pages.page->Recognitions().Contains(*first));
  pages.page->OnUndoRemovePage();
  pages.page->OnUndoRemovePage();
  pages.Wait();
  EXPECT_EQ(pages.page->RecognitionsRun(), 4);
  const std::string text = pages.SaveText();
  EXPECT_EQ(pages.page->RecognitionsRun(), 4);
  EXPECT_LT(text.find("first page"), text.find("second page"));
  EXPECT_LT(text.find("second page"), text.find("third page"));
}

// While an output waits for a page the background is reading, its band shows that page's
// progress rising, not the page at 0 %.
TEST(BackgroundRecognition, AnOutputWaitingForThePageShowsTheBackgroundsProgress) {
  Hold hold;
  Pages pages(2, &hold);
  ASSERT_TRUE(hold.WaitHeld());
  pages.ui.duringProgress = [&hold](const WorkProgress& shown) {
    if (shown.percent > 0) hold.Release();
  };
  pages.SaveText();
  hold.Release();
  std::map<int, std::vector<int>> percents; // by page, as shown
  for (const auto& shown : pages.ui.progress)
    if (shown && shown->pages == 3) percents[shown->page].push_back(shown->percent);
  ASSERT_EQ(percents.size(), 3U);
  bool rose = false;
  for (const auto& [page, shown] : percents) {
    SCOPED_TRACE(page);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    rose = rose || shown.back() > 0;
  }
  EXPECT_TRUE(rose);
  EXPECT_EQ(pages.page->RecognitionsRun(), 3);
}

// --- The recogniser alone ---

std::string EncodedPage(const fs::path& picture, const std::string& line) {
  test::RenderLines(picture, {line});
  return page::EncodePage(page::LoadPicture(picture.string()).picture);
}

// Pages kept as the window keeps them, for the recogniser to read.
struct Kept {
  document::PageSource Add(std::string content) {
    document.Add(std::move(content));
    return document.Source(document.Current());
  }
  test::TempDir work;
  document::Document document{(work.Path() / "document").string()};
};

TEST(BackgroundRecognition, APageChangedWhileReadKeepsOnlyItsNewestResult) {
  Kept kept;
  const std::string before = EncodedPage(kept.work.Path() / "before.png", "The page as it was");
  const std::string after = EncodedPage(kept.work.Path() / "after.png", "The page as it is");
  RecognitionCache cache(8);
  BackgroundRecognition background(2, cache);
  const RecognitionKey old{5, 1, {kEnglishUsaLanguageIndex}}, now{5, 2, {kEnglishUsaLanguageIndex}};
  background.Queue(old, kept.Add(before));
  // The change comes once the old state is being read (or is read already).
  while (background.Recognitions() == 0) std::this_thread::yield();
  kept.document.Replace(after);
  background.Queue(now, kept.document.Source(0));
  EXPECT_TRUE(background.Pending(now));
  background.WaitIdle();
  EXPECT_FALSE(cache.Contains(old));
  ASSERT_TRUE(cache.Contains(now));
  const std::optional<RecognisedPage> result = cache.Find(now);
  COCREngine writer;
  writer.Adopt(*result);
  const fs::path text = kept.work.Path() / "now.txt";
  writer.SaveText(text);
  QFile file(Q(text));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_THAT(file.readAll().toStdString(), ::testing::HasSubstr("as it is"));
}

TEST(BackgroundRecognition, NothingIsReadWhilePausedAndAnEndDoesNotWaitForTheQueue) {
  Kept kept;
  const document::PageSource content =
      kept.Add(EncodedPage(kept.work.Path() / "page.png", "Read after the scan"));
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
    background.Queue({3, 1, {kEnglishUsaLanguageIndex}}, kept.Add("not a page"));
    background.WaitIdle();
    EXPECT_FALSE(cache.Contains({3, 1, {kEnglishUsaLanguageIndex}}));
    for (std::uint64_t n = 4; n < 40; ++n) background.Queue({n, 1, {kEnglishUsaLanguageIndex}}, content);
  }
  // The queue was dropped at the end, the running page stopped.
  EXPECT_LT(cache.Size(), 10U);
}

} // namespace
} // namespace tessavo
