// SPDX-License-Identifier: GPL-3.0-or-later
// The window's document of many pages over the simulated scanner: scans kept in order, the page
// strip's commands, edits of the page shown, Exit, and the pages of a window that did not end.
#include "document/DocumentIndex.h"
#include "page/PageBytes.h"
#include "page/PictureFiles.h"
#include "scan/CScanner_FreeImage.h"
#include "scansim/ScanPicture.h"
#include "tests/support/PageRenderer.h"
#include "tests/ui/PageFixture.h"
#include "ui/PageButtons.h"
#include "ui/PageController.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tessavo {
namespace {

using test::PageWorld;
using test::RecordingUi;

// Each page scanned is told apart by its width: page n (from 1) is 40 + 8n pixels wide.
int WidthOf(int page) { return 40 + 8 * page; }

struct Window {
  // `work`: where the page's commands run; none: inline.
  explicit Window(PageWorld& in, std::unique_ptr<BackgroundWork> work = nullptr) : world(in) {
    page = world.MakePage(ui, QString(), nullptr, std::move(work));
    page->OnInitDialog();
  }
  // The user slides the scanner over page `n`, and the scan ends.
  void Scan(int n) {
    const auto width = static_cast<std::uint32_t>(WidthOf(n));
    world.drives.Scanner('E')->StartScan(scansim::ScanPicture::FromColour(
        "page", width, scanHeight,
        std::vector<std::uint8_t>(std::size_t{width} * scanHeight * 3, 100)));
    page->OnScanTimer();
    for (int i = 0; i < 100 && world.drives.Scanner('E')->Scanning(); ++i) world.poll->Fire();
    page->OnScanTimer();
  }
  std::uint32_t scanHeight = 30; // lines of each page scanned
  // The pages of the document by number, in order, as read back from the work folder.
  std::vector<int> Pages() const {
    std::vector<int> pages;
    const document::Document& document = page->Document().Document();
    for (std::size_t i = 0; i < document.Count(); ++i) {
      const page::PagePicture picture = page::DecodePage(document.Content(i).value_or(""));
      pages.push_back((picture.Width() - 40) / 8);
    }
    return pages;
  }
  int Shown() const { return (page->Scanner()->Width() - 40) / 8; }

  PageWorld& world;
  RecordingUi ui;
  std::unique_ptr<PageController> page;
};

struct Case {
  const char* name;
  std::function<void(Window&)> act;
  std::vector<int> pages;
  int shown; // the page in the preview; 0: none
  bool canUndo;
};

TEST(DocumentPages, ScansAreKeptAndTheStripCommandsActOnThem) {
  const Case cases[] = {
      {"one scan", [](Window& w) { w.Scan(1); }, {1}, 1, false},
      {"a second scan keeps the first", [](Window& w) { w.Scan(1); w.Scan(2); }, {1, 2}, 2, false},
      {"a scan goes after the page shown",
       [](Window& w) { w.Scan(1); w.Scan(2); w.page->OnChoosePage(0); w.Scan(3); }, {1, 3, 2}, 3, false},
      {"a click shows another page",
       [](Window& w) { w.Scan(1); w.Scan(2); w.Scan(3); w.page->OnChoosePage(0); }, {1, 2, 3}, 1, false},
      {"reorder", [](Window& w) { w.Scan(1); w.Scan(2); w.Scan(3); w.page->OnMovePage(2, 0); },
       {3, 1, 2}, 3, false},
      {"delete the page shown",
       [](Window& w) { w.Scan(1); w.Scan(2); w.Scan(3); w.page->OnRemovePage(2); }, {1, 2}, 2, true},
      {"delete and undo",
       [](Window& w) { w.Scan(1); w.Scan(2); w.Scan(3); w.page->OnRemovePage(0); w.page->OnUndoRemovePage(); },
       {1, 2, 3}, 1, false},
      {"delete the only page", [](Window& w) { w.Scan(1); w.page->OnRemovePage(0); }, {}, 0, true},
      {"an opened picture joins too",
       [](Window& w) {
         w.Scan(1);
         QImage picture(WidthOf(4), 20, QImage::Format_RGB888);
         picture.fill(Qt::white);
         const QString path = QDir(w.world.WorkFolder()).filePath(QStringLiteral("../opened.png"));
         ASSERT_TRUE(picture.save(path));
         w.page->LoadPicture(path);
       },
       {1, 4}, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageWorld world;
    Window w(world);
    c.act(w);
    EXPECT_EQ(w.Pages(), c.pages);
    EXPECT_EQ(c.shown == 0 ? 0 : w.Shown(), c.shown);
    EXPECT_EQ(w.page->Mode(), c.shown == 0 ? PageMode::Idle : PageMode::Ready);
    EXPECT_EQ(w.ui.pagesShown, static_cast<int>(c.pages.size()));
    EXPECT_EQ(w.ui.currentPage, w.page->Document().Current());
    EXPECT_EQ(w.ui.undoOffered, c.canUndo);
    EXPECT_THAT(w.ui.questions, testing::IsEmpty());
  }
}

TEST(DocumentPages, AnEditChangesThePageShownAlone) {
  PageWorld world;
  Window w(world);
  w.Scan(1);
  w.Scan(2);
  w.page->OnChoosePage(0);
  const document::PageKey first = w.page->Document().Document().Key(0);
  const document::PageKey second = w.page->Document().Document().Key(1);
  const std::uint64_t revision = w.page->PageRevision();
  w.page->OnRotateRight();
  EXPECT_GT(w.page->PageRevision(), revision); // a result kept for the page before is stale
  EXPECT_EQ(w.page->Document().Document().Key(0).id, first.id);
  EXPECT_EQ(w.page->Document().Document().Key(0).revision, first.revision + 1);
  EXPECT_EQ(w.page->Document().Document().Key(1), second);
  const page::PagePicture kept =
      page::DecodePage(w.page->Document().Document().Content(0).value_or(""));
  EXPECT_EQ(kept.Width(), 30); // turned
  EXPECT_EQ(kept.Height(), WidthOf(1));
}

// Undo works on the page shown and keeps the document in step; another page shown starts with
// nothing to undo, so no step of one page is undone on another.
TEST(DocumentPages, UndoStaysWithThePageShown) {
  PageWorld world;
  Window w(world);
  w.Scan(1);
  w.Scan(2);
  w.page->OnRotateRight();
  w.page->OnUndo();
  const page::PagePicture kept =
      page::DecodePage(w.page->Document().Document().Content(1).value_or(""));
  EXPECT_EQ(kept.Width(), WidthOf(2)); // the document has the page as shown: upright again
  w.page->OnRotateRight();
  w.page->OnChoosePage(0);
  w.page->OnUndo();
  EXPECT_EQ(w.Shown(), 1);
  EXPECT_EQ(w.page->Scanner()->Height(), 30); // page 1 was never turned: nothing undone on it
  EXPECT_EQ(page::DecodePage(w.page->Document().Document().Content(1).value_or("")).Width(), 30);
}

TEST(DocumentPages, StripCommandsWaitForTheScan) {
  PageWorld world;
  Window w(world);
  w.Scan(1);
  w.Scan(2);
  world.drives.Scanner('E')->StartScan(scansim::ScanPicture::FromColour(
      "page", 64, 30, std::vector<std::uint8_t>(64 * 30 * 3, 100)));
  w.page->OnScanTimer();
  ASSERT_EQ(w.page->Mode(), PageMode::Scanning);
  w.page->OnChoosePage(0);
  w.page->OnRemovePage(0);
  w.page->OnMovePage(0, 1);
  EXPECT_EQ(w.Pages(), (std::vector<int>{1, 2}));
  EXPECT_EQ(w.page->Mode(), PageMode::Scanning);
}

TEST(DocumentPages, ExitAsksOnlyForADocumentOfUnsavedPages) {
  struct ExitCase {
    int scans;
    std::vector<bool> answers;
    bool ends;
    int questions;
  } const cases[] = {{0, {}, true, 0}, {1, {}, true, 0}, {2, {false}, false, 1}, {2, {true}, true, 1}};
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.scans) + " scans");
    PageWorld world;
    const QString folder = QDir(world.WorkFolder()).filePath(QStringLiteral("document"));
    {
      Window w(world);
      for (int n = 1; n <= c.scans; ++n) w.Scan(n);
      w.ui.answers = c.answers;
      w.page->OnExit();
      EXPECT_EQ(w.ui.ended.size(), c.ends ? 1u : 0u);
      EXPECT_EQ(w.ui.questions.size(), static_cast<std::size_t>(c.questions));
      if (c.questions > 0) {
        EXPECT_EQ(w.ui.questions[0].toStdString(),
                  "2 pages have not been saved. Close Tessavo and discard them?");
      }
      if (!c.ends) {
        EXPECT_EQ(w.Pages(), (std::vector<int>{1, 2}));
      }
    }
    // Exit leaves nothing behind; a window kept open and then ended otherwise keeps the pages.
    EXPECT_EQ(QDir(folder).exists(), !c.ends) << folder.toStdString();
  }
}

// Saving is kept page by page: Exit asks about the pages not written anywhere since they last
// changed, naming the page when it is one alone. Print and the clipboard save nothing.
TEST(DocumentPages, ExitAsksAboutThePagesNotSavedSinceTheyChanged) {
  const auto save = [](Window& w, const char* name, void (PageController::*command)()) {
    w.ui.savePath = test::Q(w.world.work / name);
    (*w.page.*command)();
    EXPECT_THAT(w.ui.messages, testing::IsEmpty()) << name;
  };
  const auto word = [save](Window& w) { save(w, "letter.docx", &PageController::OnWord); };
  const auto picture = [save](Window& w) { save(w, "page.png", &PageController::OnSaveImage); };
  const std::string pages = "2 pages have not been saved. Close Tessavo and discard them?";
  struct ExitCase {
    const char* name;
    std::function<void(Window&)> act;
    std::string question; // empty: none
  } const cases[] = {
      {"one page never asks", [](Window& w) { w.Scan(1); }, ""},
      {"two pages never saved", [](Window& w) { w.Scan(1); w.Scan(2); }, pages},
      {"Word wrote both", [&](Window& w) { w.Scan(1); w.Scan(2); word(w); }, ""},
      {"a page turned after Save Text",
       [&](Window& w) {
         w.Scan(1);
         w.Scan(2);
         save(w, "letter.txt", &PageController::OnSaveText);
         w.page->OnChoosePage(0);
         w.page->OnRotateRight();
       },
       "Page 1 has not been saved. Close Tessavo and discard it?"},
      {"a scan after the PDF",
       [&](Window& w) {
         w.Scan(1);
         w.Scan(2);
         save(w, "letter.pdf", &PageController::OnPdf);
         w.Scan(3);
       },
       "Page 3 has not been saved. Close Tessavo and discard it?"},
      {"a page Word wrote while it was the only one",
       [&](Window& w) { w.Scan(1); word(w); w.Scan(2); },
       "Page 2 has not been saved. Close Tessavo and discard it?"},
      {"Save Image saves the page shown alone",
       [&](Window& w) { w.Scan(1); w.Scan(2); picture(w); },
       "Page 1 has not been saved. Close Tessavo and discard it?"},
      {"Save Image of each page",
       [&](Window& w) { w.Scan(1); picture(w); w.Scan(2); picture(w); }, ""},
      {"a TIFF holds every page",
       [&](Window& w) { w.Scan(1); w.Scan(2); save(w, "letter.tif", &PageController::OnSaveImage); },
       ""},
      {"Print and the copies save nothing",
       [](Window& w) {
         w.Scan(1);
         w.Scan(2);
         w.page->OnPrintImage();
         w.page->OnPasteText();
         w.page->OnPasteOcrContent();
         ASSERT_EQ(w.ui.printJobs, 1);
         ASSERT_TRUE(w.ui.clipboardRtf);
       },
       pages},
      {"saved pages moved, taken out and brought back",
       [&](Window& w) {
         w.Scan(1);
         w.Scan(2);
         w.Scan(3);
         word(w);
         w.page->OnMovePage(0, 2);
         w.page->OnRemovePage(1);
         w.page->OnRemovePage(0);
         w.page->OnUndoRemovePage();
       },
       ""},
      {"the page not saved taken out",
       [&](Window& w) { w.Scan(1); w.Scan(2); word(w); w.Scan(3); w.page->OnRemovePage(2); }, ""},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    PageWorld world;
    Window w(world);
    w.scanHeight = 40; // tall enough to be recognised (as a page without text)
    c.act(w);
    w.ui.answers = {false};
    w.page->OnExit();
    if (c.question.empty()) {
      EXPECT_THAT(w.ui.questions, testing::IsEmpty());
      EXPECT_EQ(w.ui.ended.size(), 1U);
    } else {
      EXPECT_EQ(w.ui.questions, QStringList{QString::fromStdString(c.question)});
      EXPECT_THAT(w.ui.ended, testing::IsEmpty());
    }
  }
}

TEST(DocumentPages, TheNextStartOffersThePagesOfAWindowThatDidNotEnd) {
  for (const bool restore : {true, false}) {
    SCOPED_TRACE(restore ? "restored" : "declined");
    PageWorld world;
    {
      Window w(world);
      w.Scan(1);
      w.Scan(2);
      w.Scan(3);
      w.page->OnChoosePage(1);
    } // ended by the session or kill -TERM, not by Exit
    Window next(world);
    next.ui.answers = {restore};
    next.page->OnStartupTimer();
    EXPECT_EQ(next.ui.questions, QStringList{"Restore 3 pages from the last session?"});
    EXPECT_EQ(next.Pages(), restore ? (std::vector<int>{1, 2, 3}) : (std::vector<int>{}));
    if (restore) {
      EXPECT_EQ(next.Shown(), 2);
      EXPECT_EQ(next.page->Mode(), PageMode::Ready);
      EXPECT_EQ(next.ui.pagesShown, 3);
    } else {
      EXPECT_EQ(next.page->Mode(), PageMode::Idle);
    }
  }
}

// A page chosen is read on the worker: the page shown and the strip's current page stay until it
// is ready; a page whose file is damaged leaves both as they were.
TEST(DocumentPages, AChosenPageIsReadOnTheWorkerAndShownWhenReady) {
  PageWorld world;
  auto held = std::make_unique<test::HeldWork>();
  test::HeldWork& work = *held;
  Window w(world, std::move(held));
  w.Scan(1);
  w.Scan(2);
  work.RunAll(); // what the scans left to the worker
  ASSERT_EQ(w.Shown(), 2);
  w.page->OnChoosePage(0);
  ASSERT_EQ(work.Held(), 1u);
  EXPECT_TRUE(w.page->Working());
  EXPECT_EQ(w.Shown(), 2);
  EXPECT_EQ(w.page->Document().Current(), 1);
  w.page->OnChoosePage(1); // held while the first is read
  work.RunAll();
  EXPECT_FALSE(w.page->Working());
  EXPECT_EQ(w.Shown(), 1);
  EXPECT_EQ(w.page->Document().Current(), 0);
  EXPECT_EQ(w.ui.currentPage, 0);
  EXPECT_EQ(w.page->Mode(), PageMode::Ready);

  // The second page's file cut short on disk: it cannot be shown.
  w.page->Document().Document().Flush(); // written in the background: on disk now
  const document::PageSource source = w.page->Document().Document().Source(1);
  const std::string content = source.Read().value_or("");
  ASSERT_FALSE(content.empty());
  for (const auto& entry : std::filesystem::directory_iterator(world.WorkFolder().toStdString() + "/document"))
    if (std::filesystem::file_size(entry.path()) == content.size())
      std::filesystem::resize_file(entry.path(), content.size() / 2);
  w.page->OnChoosePage(1);
  work.RunAll();
  EXPECT_EQ(w.Shown(), 1);
  EXPECT_EQ(w.page->Document().Current(), 0);
  EXPECT_EQ(w.page->Mode(), PageMode::Ready);
}

// Save Image saves the page shown; a TIFF takes every page, in order.
TEST(DocumentPages, SaveImageSavesThePageShownAndATiffEveryPage) {
  PageWorld world;
  Window w(world);
  w.Scan(1);
  w.Scan(2);
  w.Scan(3);
  w.page->OnChoosePage(1);
  const std::string tiff = (world.work / "letter.tiff").string();
  const std::string png = (world.work / "page.png").string();
  w.ui.savePath = test::Q(tiff);
  w.page->OnSaveImage();
  w.ui.savePath = test::Q(png);
  w.page->OnSaveImage();
  EXPECT_THAT(w.ui.messages, testing::IsEmpty());
  ASSERT_EQ(page::PictureFilePages(tiff), 3);
  for (int n = 0; n < 3; ++n) EXPECT_EQ(page::LoadPicture(tiff, n).picture.Width(), WidthOf(n + 1));
  EXPECT_EQ(page::PictureFilePages(png), 1);
  EXPECT_EQ(page::LoadPicture(png).picture.Width(), WidthOf(2));

  // A TIFF that cannot be written says so and leaves nothing behind.
  w.ui.savePath = test::Q(world.work / "missing" / "letter.tif");
  w.page->OnSaveImage();
  EXPECT_EQ(w.ui.messages.size(), 1);
  EXPECT_FALSE(std::filesystem::exists(world.work / "missing"));
}

// A page whose file in the work folder was damaged since is found when its turn comes: the
// output says which page, and nothing is written.
TEST(DocumentPages, APageThatCannotBeReadBackStopsTheOutputAndSaysWhichPage) {
  PageWorld world;
  Window w(world);
  w.scanHeight = 40;
  w.Scan(1);
  w.Scan(2);
  w.Scan(3);
  const document::Document& document = w.page->Document().Document();
  const std::filesystem::path file =
      std::filesystem::path(document.Folder()) / document::PageFileName(document.Key(1));
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
  const std::filesystem::path saved = world.work / "letter.txt";
  w.ui.savePath = test::Q(saved);
  w.page->OnSaveText();
  EXPECT_EQ(w.ui.messages, QStringList{"Recognize Failed"});
  EXPECT_EQ(w.ui.reasons, QStringList{"Page 2 cannot be read back from the work folder."});
  EXPECT_FALSE(std::filesystem::exists(saved));
  EXPECT_TRUE(document.Unsaved());
}

// Both pages written as tessavo-convert writes them: in the window's text the first page's
// lines before the second's, the same bytes as the tool makes of the same two pictures, and in
// a PDF two pages.
TEST(DocumentPages, TheWholeDocumentIsWrittenAsTessavoConvertWritesIt) {
  PageWorld world;
  Window w(world);
  const std::filesystem::path first = world.work / "first.png";
  const std::filesystem::path second = world.work / "second.png";
  const std::string firstText = test::RenderLines(first, {"The first page of the letter"});
  const std::string secondText = test::RenderLines(second, {"A second page closes it"});
  w.page->LoadPicture(test::Q(first));
  w.page->LoadPicture(test::Q(second));
  ASSERT_EQ(w.page->Document().Count(), 2);

  const QString saved = test::Q(world.work / "letter.txt");
  w.ui.savePath = saved;
  w.page->OnSaveText();
  QFile text(saved);
  ASSERT_TRUE(text.open(QIODevice::ReadOnly)) << w.ui.messages.join(QStringLiteral("; ")).toStdString();
  const std::string written = text.readAll().toStdString();
  EXPECT_THAT(written, testing::HasSubstr("first page of the letter"));
  EXPECT_LT(written.find("first page"), written.find("second page"));
  EXPECT_FALSE(w.page->Document().Document().Unsaved());

  const char* bin = std::getenv("TESSAVO_BIN");
  ASSERT_NE(bin, nullptr);
  const QString converted = test::Q(world.work / "converted.txt");
  QProcess convert;
  convert.start(QString::fromLocal8Bit(bin) + QStringLiteral("/tessavo-convert"),
                {QStringLiteral("--lang"), QStringLiteral("English (USA)"), QStringLiteral("-o"),
                 converted, test::Q(first), test::Q(second)});
  ASSERT_TRUE(convert.waitForFinished(120000));
  ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
  QFile tool(converted);
  ASSERT_TRUE(tool.open(QIODevice::ReadOnly));
  EXPECT_EQ(written, tool.readAll().toStdString());

  // Both clipboard commands copy the whole document too.
  w.page->OnPasteText();
  ASSERT_TRUE(w.ui.clipboardText);
  EXPECT_EQ(w.ui.clipboardText->toStdString(), written);
  w.page->OnPasteOcrContent();
  EXPECT_EQ(w.ui.clipboardText->toStdString(), written);
  ASSERT_TRUE(w.ui.clipboardRtf && w.ui.clipboardHtml);
  for (const std::string& rich : {w.ui.clipboardRtf->toStdString(), w.ui.clipboardHtml->toStdString()}) {
    EXPECT_THAT(rich, testing::HasSubstr("first page of the letter"));
    EXPECT_THAT(rich, testing::HasSubstr("second page closes it"));
  }

  w.ui.savePath = test::Q(world.work / "letter.pdf");
  w.page->OnPdf();
  QProcess info;
  info.start(QStringLiteral("pdfinfo"), {w.ui.savePath});
  ASSERT_TRUE(info.waitForFinished(60000));
  EXPECT_THAT(info.readAllStandardOutput().toStdString(), testing::ContainsRegex("Pages: +2\\s"));
}

} // namespace
} // namespace tessavo
