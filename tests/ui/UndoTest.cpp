// SPDX-License-Identifier: GPL-3.0-or-later
// Undo and redo of the page: every kind of step taken back and done again in order, many steps,
// and the memory the history keeps.
#include "scan/CScanner_FreeImage.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/PageFixture.h"
#include "ui/PageController.h"
#include "ui/PageButtons.h"
#include "ui/PageHistory.h"

#include <QCryptographicHash>
#include <QImage>

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessavo {
namespace {

using test::PageWorld;
using test::Q;
using test::RecordingUi;

// The page as shown: its size and a digest of its pixels; "none" without a page.
std::string Fingerprint(const PageController& page) {
  const CScanner_FreeImage* scanner = page.Scanner();
  if (!scanner || !scanner->Bits()) return "none";
  const auto* bits = reinterpret_cast<const char*>(scanner->Bits());
  const QByteArray digest = QCryptographicHash::hash(
      QByteArrayView(bits, static_cast<qsizetype>(scanner->Pitch()) * scanner->Height()),
      QCryptographicHash::Md5);
  return std::to_string(scanner->Width()) + "x" + std::to_string(scanner->Height()) + " " +
         digest.toHex().toStdString();
}

struct Page {
  Page() {
    page = world.MakePage(ui);
    page->OnInitDialog();
    page->SetPreviewGeometry(1.0f, QRect(0, 0, 40, 30));
  }
  // A 40 x 30 picture whose corners differ, so that every turn and flip shows.
  QString Picture(const char* name, QRgb ground) {
    QImage picture(40, 30, QImage::Format_RGB888);
    picture.fill(ground);
    picture.setPixelColor(0, 0, Qt::red);
    picture.setPixelColor(39, 0, Qt::green);
    picture.setPixelColor(0, 29, Qt::blue);
    const QString path = Q(world.work / name);
    EXPECT_TRUE(picture.save(path));
    return path;
  }
  void Trim() {
    page->OnTrim();
    page->OnTrimPress(QPoint(5, 5));
    page->OnTrimDrag(QPoint(30, 25), QSize(40, 30));
    page->OnTrim();
  }

  PageWorld world{false};
  RecordingUi ui;
  std::unique_ptr<PageController> page;
};

TEST(UndoTest, EveryStepIsTakenBackAndDoneAgainInOrder) {
  Page page;
  std::vector<std::string> shown{Fingerprint(*page.page)}; // no page at first
  const std::vector<std::function<void()>> steps{
      [&] { page.page->LoadPicture(page.Picture("a.png", qRgb(250, 250, 250))); },
      [&] { page.page->OnRotateRight(); },
      [&] { page.page->OnFlip(); },
      [&] { page.page->OnMirror(); },
      [&] { page.page->OnRotateLeft(); },
      [&] { page.Trim(); },
      [&] { page.page->LoadPicture(page.Picture("b.png", qRgb(200, 220, 240))); },
  };
  for (const auto& step : steps) {
    step();
    shown.push_back(Fingerprint(*page.page));
    ASSERT_NE(shown.back(), shown[shown.size() - 2]) << "a step that changed nothing";
  }
  EXPECT_EQ(shown[6], "25x20 " + shown[6].substr(6)); // the trim kept the marked rectangle

  for (std::size_t n = steps.size(); n-- > 0;) {
    page.page->OnUndo();
    EXPECT_EQ(Fingerprint(*page.page), shown[n]) << "undo to step " << n;
  }
  EXPECT_EQ(page.page->Mode(), PageMode::Idle); // the first load undone: no page
  EXPECT_FALSE(page.ui.buttons.at(control_id::kWord));
  page.page->OnUndo(); // nothing more to undo
  EXPECT_EQ(Fingerprint(*page.page), shown[0]);

  for (std::size_t n = 1; n < shown.size(); ++n) {
    page.page->OnRedo();
    EXPECT_EQ(Fingerprint(*page.page), shown[n]) << "redo to step " << n;
  }
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
  page.page->OnRedo(); // nothing more to redo
  EXPECT_EQ(Fingerprint(*page.page), shown.back());

  // A new step after undoing forgets what was undone.
  page.page->OnUndo();
  page.page->OnMirror();
  const std::string mirrored = Fingerprint(*page.page);
  page.page->OnRedo();
  EXPECT_EQ(Fingerprint(*page.page), mirrored);
  page.page->OnUndo();
  EXPECT_EQ(Fingerprint(*page.page), shown[6]);
}

TEST(UndoTest, TwentyStepsComeBackAndNeitherTrimmingNorAScanTakesUndo) {
  Page page;
  page.page->LoadPicture(page.Picture("a.png", qRgb(250, 250, 250)));
  const std::string loaded = Fingerprint(*page.page);
  for (int n = 0; n < 10; ++n) {
    page.page->OnRotateRight();
    page.page->OnMirror();
  }
  // While trimming, undo waits: the rectangle is the user's work in progress.
  page.page->OnTrim();
  page.page->OnUndo();
  EXPECT_EQ(page.page->Mode(), PageMode::Trimming);
  page.page->OnLeaveTrimming();
  for (int n = 0; n < 20; ++n) page.page->OnUndo();
  EXPECT_EQ(Fingerprint(*page.page), loaded);
  EXPECT_EQ(page.page->History().UndoSteps(), 0U); // the load itself fell out, as the oldest
}

TEST(UndoTest, TheHistoryKeepsAtMostItsStepsAndItsBytes) {
  // Pictures that show one buffer of 24 MiB: they count as 24 MiB each without taking it.
  constexpr int kWidth = 4096, kHeight = 2048;
  auto rows = std::make_shared<std::vector<std::uint8_t>>(std::size_t{kWidth} * 3 * kHeight, 255);
  const auto picture = [&] {
    return page::PagePicture::ViewOfRows(rows->data(), kWidth, kHeight, kWidth * 3, 24, rows);
  };
  PageHistory history;
  for (int n = 0; n < 40; ++n) history.RecordOperation(PageHistory::Operation::Flip);
  EXPECT_EQ(history.UndoSteps(), PageHistory::kMaxSteps);
  EXPECT_EQ(history.KeptBytes(), 0U); // operations keep no pixels

  history.Clear();
  for (int n = 0; n < 40; ++n) history.RecordReplaced(picture());
  EXPECT_LE(history.KeptBytes(), PageHistory::kMaxBytes);
  EXPECT_EQ(history.UndoSteps(), PageHistory::kMaxBytes / picture().Bytes());
  // Undoing moves the pictures to the redo side; the bound holds over both.
  for (int n = 0; n < 10; ++n) ASSERT_TRUE(history.Undo(picture()));
  EXPECT_LE(history.KeptBytes(), PageHistory::kMaxBytes);
  EXPECT_TRUE(history.CanRedo());
}

} // namespace
} // namespace tessavo
