// SPDX-License-Identifier: GPL-3.0-or-later
// The output commands as they work in the background: the progress they show, the commands held
// meanwhile, cancelling, a page that changes under a recognition, one recognition reused by
// several outputs, and the confirmations after them.
#include "base/StoredSettings.h"
#include "scansim/ScanPicture.h"
#include "tests/support/PageRenderer.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/PageFixture.h"
#include "ui/PageButtons.h"
#include "ui/PageController.h"

#include <QImage>

#include <gmock/gmock.h>

namespace tessavo {
namespace {

namespace fs = std::filesystem;
using test::PageWorld;
using test::Q;
using test::RecordingUi;
using test::TempDir;

using Command = void (PageController::*)();

struct Page {
  Page() {
    page = world.MakePage(ui);
    page->OnInitDialog();
  }
  void ShowText(const std::vector<std::string>& lines) {
    const fs::path picture = world.work / "page.png";
    test::RenderLines(picture, lines);
    const auto progressBefore = ui.progress.size();
    const auto cursorBefore = ui.waitCursor.size();
    page->LoadPicture(Q(picture));
    ASSERT_EQ(page->Mode(), PageMode::Ready);
    // Opening it had a band and a busy cursor of its own: the commands' are what is looked at.
    ui.progress.erase(ui.progress.begin() + static_cast<std::ptrdiff_t>(progressBefore), ui.progress.end());
    ui.waitCursor.erase(ui.waitCursor.begin() + static_cast<std::ptrdiff_t>(cursorBefore),
                        ui.waitCursor.end());
  }
  // The user picks `name` in the out folder in the next save dialog.
  fs::path Choose(const std::string& name) {
    ui.savePath = Q(out / name);
    return out / name;
  }
  // The document exports in the work folder.
  std::vector<std::string> Exports() const {
    std::vector<std::string> found;
    for (const char* name : {"temp.rtf", "temp.txt", "temp.docx", "temp.xlsx", "temp.pdf"})
      if (fs::exists(world.work / "Tessavo" / name)) found.emplace_back(name);
    return found;
  }

  PageWorld world{true}; // a scanner on drive E, to scan while a page is read
  RecordingUi ui;
  std::unique_ptr<PageController> page;
  TempDir out;
};

struct CommandCase {
  const char* name;
  Command command;
  const char* file; // the file chosen in the save dialog; null for the clipboard
};
const CommandCase kCommands[] = {
    {"Word", &PageController::OnWord, "Report.docx"},
    {"PDF", &PageController::OnPdf, "Report.pdf"},
    {"Save Text", &PageController::OnSaveText, "Report.rtf"},
    {"Copy Text", &PageController::OnPasteText, nullptr},
    {"Copy Rich Text", &PageController::OnPasteOcrContent, nullptr},
};

TEST(BackgroundCommandsTest, ProgressRisesToTheEndWithThePagesCommandsHeldMeanwhile) {
  Page page;
  page.ShowText({"The progress of one page"});
  page.Choose("Report.docx");
  const std::uint64_t revision = page.page->PageRevision();
  int looks = 0;
  page.ui.duringProgress = [&](const WorkProgress&) {
    if (looks++ > 0) return;
    EXPECT_TRUE(page.page->Working());
    // Nothing that would change the page or start another output can be reached.
    for (int id : kPictureButtons) EXPECT_FALSE(page.ui.buttons.at(id)) << id;
    for (int id : kOutputButtons) EXPECT_FALSE(page.ui.buttons.at(id)) << id;
    for (int id : {control_id::kTrim, control_id::kDownload, control_id::kSetting})
      EXPECT_FALSE(page.ui.buttons.at(id)) << id;
    // The window's own commands stay.
    EXPECT_TRUE(page.ui.buttons.at(control_id::kZoom));
    page.page->OnRotateRight();
    page.page->OnMirror();
    page.page->OnTrim();
    EXPECT_EQ(page.page->PageRevision(), revision);
    EXPECT_EQ(page.page->Mode(), PageMode::Ready);
  };
  page.page->OnWord();

  ASSERT_GE(page.ui.progress.size(), 3U);
  EXPECT_EQ(page.ui.progress.front(), (WorkProgress{1, 1, 0}));
  EXPECT_EQ(page.ui.progress.back(), std::nullopt); // gone at the end
  int last = -1;
  for (std::size_t n = 0; n + 1 < page.ui.progress.size(); ++n) {
    ASSERT_TRUE(page.ui.progress[n]);
    EXPECT_EQ(page.ui.progress[n]->page, 1);
    EXPECT_EQ(page.ui.progress[n]->pages, 1);
    EXPECT_GE(page.ui.progress[n]->percent, last);
    last = page.ui.progress[n]->percent;
  }
  EXPECT_EQ(last, 100);
  // Tesseract's own steps come between the page's start and its end.
  EXPECT_GT(page.ui.progress.size(), 5U);
  EXPECT_FALSE(page.page->Working());
  for (int id : kPictureButtons) EXPECT_TRUE(page.ui.buttons.at(id)) << id;
  EXPECT_TRUE(page.ui.buttons.at(control_id::kSetting));
  EXPECT_TRUE(fs::is_regular_file(page.out / "Report.docx"));
  EXPECT_THAT(page.ui.confirmations, ::testing::ElementsAre(QStringLiteral("Saved Report.docx")));
}

TEST(BackgroundCommandsTest, CancelledWritesNothingAndLeavesTheModeAsItWas) {
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.name);
    Page page;
    page.ShowText({"A page that is never finished"});
    const fs::path chosen = c.file ? page.Choose(c.file) : fs::path();
    page.ui.duringProgress = [&](const WorkProgress& progress) {
      // Once Tesseract is reading: the cancel must reach into its work.
      if (progress.percent >= 10) page.page->OnCancelWork();
    };
    (page.page.get()->*c.command)();

    if (c.file) {
      EXPECT_FALSE(fs::exists(chosen));
    }
    EXPECT_THAT(page.Exports(), ::testing::IsEmpty());
    EXPECT_EQ(page.ui.clipboardText, QStringLiteral("left by another program"));
    EXPECT_FALSE(page.ui.clipboardRtf);
    EXPECT_TRUE(page.ui.messages.isEmpty()) << qPrintable(page.ui.messages.join('\n'));
    EXPECT_THAT(page.ui.confirmations,
                ::testing::ElementsAre(QStringLiteral("Cancelled: nothing was written.")));
    EXPECT_EQ(page.page->Mode(), PageMode::Ready);
    EXPECT_FALSE(page.page->Working());
    EXPECT_EQ(page.ui.progress.back(), std::nullopt);
    for (int id : kOutputButtons) EXPECT_TRUE(page.ui.buttons.at(id)) << id;
    EXPECT_TRUE(page.ui.buttons.at(control_id::kDownload));
    // The cursor says busy once and normal again.
    EXPECT_THAT(page.ui.waitCursor, ::testing::ElementsAre(true, false));
    // Nothing half read is kept for the next command.
    EXPECT_EQ(page.page->Recognitions().Size(), 0U);
  }
}

TEST(BackgroundCommandsTest, APageChangedDuringRecognitionDropsTheStaleResult) {
  for (const CommandCase& c : kCommands) {
    SCOPED_TRACE(c.name);
    Page page;
    page.ShowText({"The page before the scan"});
    const fs::path chosen = c.file ? page.Choose(c.file) : fs::path();
    bool scanned = false;
    page.ui.duringProgress = [&](const WorkProgress& progress) {
      if (scanned || progress.percent < 10) return;
      scanned = true;
      // The user scans a new page while the old one is read: the scanner is not held.
      page.world.drives.Scanner('E')->StartScan(scansim::ScanPicture::FromColour(
          "page", 64, 100, std::vector<std::uint8_t>(std::size_t{64} * 100 * 3, 200)));
      page.page->OnScanTimer();
      EXPECT_EQ(page.page->Mode(), PageMode::Scanning);
    };
    (page.page.get()->*c.command)();

    ASSERT_TRUE(scanned);
    if (c.file) {
      EXPECT_FALSE(fs::exists(chosen));
    }
    EXPECT_THAT(page.Exports(), ::testing::IsEmpty());
    EXPECT_EQ(page.ui.clipboardText, QStringLiteral("left by another program"));
    EXPECT_THAT(page.ui.confirmations,
                ::testing::ElementsAre(QStringLiteral(
                    "The page changed during recognition: nothing was written. Please try "
                    "again.")));
    EXPECT_EQ(page.page->Recognitions().Size(), 0U);
    EXPECT_EQ(page.page->Mode(), PageMode::Scanning);
  }
}

TEST(BackgroundCommandsTest, OneRecognitionServesEveryOutputUntilThePageOrTheLanguagesChange) {
  Page page;
  page.ShowText({"Read once and written thrice"});
  page.Choose("Report.pdf");
  page.page->OnPdf();
  page.Choose("Report.docx");
  page.page->OnWord();
  page.page->OnPasteText();
  EXPECT_EQ(page.ui.Recognitions(), 1);
  EXPECT_TRUE(fs::is_regular_file(page.out / "Report.pdf"));
  EXPECT_TRUE(fs::is_regular_file(page.out / "Report.docx"));
  ASSERT_TRUE(page.ui.clipboardText);
  EXPECT_THAT(page.ui.clipboardText->toStdString(), ::testing::HasSubstr("written thrice"));

  // A turn of the page makes it another page to read.
  page.page->OnRotateRight();
  page.page->OnPasteText();
  EXPECT_EQ(page.ui.Recognitions(), 2);
  page.page->OnPasteOcrContent();
  EXPECT_EQ(page.ui.Recognitions(), 2);

  // So do other recognition languages (German beside English).
  page.world.settings.WriteProfileInt(kSettingsSection, settings::kRecognitionLanguageCount, 2);
  page.world.settings.WriteProfileInt(kSettingsSection, settings::RecognitionLanguageKey(1), 2);
  page.page->OnPasteText();
  EXPECT_EQ(page.ui.Recognitions(), 3);

  // And a new picture, the document's only page once the one before is taken out.
  page.page->OnRemovePage(0);
  page.ShowText({"Another page"});
  page.page->OnPasteText();
  EXPECT_EQ(page.ui.Recognitions(), 4);
  EXPECT_EQ(page.ui.clipboardText->toStdString(), "Another page\n");
  EXPECT_TRUE(page.ui.messages.isEmpty()) << qPrintable(page.ui.messages.join('\n'));
}

TEST(BackgroundCommandsTest, TheClipboardCommandsSayWhatTheyCopied) {
  Page page;
  page.ShowText({"Some words"});
  page.page->OnPasteText();
  page.page->OnPasteOcrContent();
  // A blank page is read as nothing: the user is told, and no empty copy passes for a text.
  QImage blank(400, 300, QImage::Format_RGB888);
  blank.fill(Qt::white);
  ASSERT_TRUE(blank.save(Q(page.world.work / "blank.png")));
  page.page->OnRemovePage(0); // the blank page is the document's only page
  page.page->LoadPicture(Q(page.world.work / "blank.png"));
  page.page->OnPasteText();
  EXPECT_THAT(page.ui.confirmations,
              ::testing::ElementsAre(QStringLiteral("Text copied"),
                                     QStringLiteral("Text copied with its layout"),
                                     QStringLiteral("Nothing recognised on this page")));
  EXPECT_TRUE(page.ui.messages.isEmpty()) << qPrintable(page.ui.messages.join('\n'));
}

} // namespace
} // namespace tessavo
