// SPDX-License-Identifier: GPL-3.0-or-later
// Two hand scans of one wide page joined in the window: the Join command over the simulated
// scanner, its one step back and forth, the pairs it refuses, and the offer after a scan that
// overlaps the page before it.
#include "app/StringIds.h"
#include "controls/CMyStatic.h"
#include "clean/PageRasters.h"
#include "clean/PassJoiner.h"
#include "page/PageBytes.h"
#include "scan/CScanner_FreeImage.h"
#include "scansim/HandPass.h"
#include "scansim/ScanPicture.h"
#include "tests/support/PageRenderer.h"
#include "tests/ui/PageFixture.h"
#include "ui/COCRPageDlg.h"
#include "ui/PageController.h"
#include "ui/PageStrip.h"
#include "ui/WorkPanel.h"

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

namespace tessavo {
namespace {

using test::PageWorld;
using test::RecordingUi;
using ::testing::HasSubstr;

// The simulated hand's passes over a small wide page of four lines of their own (halves that
// repeat each other could truly be joined wrongly): the left 60 % and the right side overlapping
// it by a quarter of the width; and two that do not overlap.
struct Passes {
  scansim::ScanPicture left, right, narrow, apart;
};

const Passes& HandPasses() {
  static const Passes passes = [] {
    test::PageSpec spec;
    spec.lines = {"The quick brown fox jumps over the lazy dog near the river bank.",
                  "Pack my box with five dozen liquor jugs before the market opens.",
                  "Sphinx of black quartz, judge my vow at noon on every Thursday.",
                  "How vexingly quick daft zebras jump across seven wooden fences!"};
    spec.pointSize = 9;
    spec.dotsPerInch = 150;
    test::TempDir dir;
    const std::filesystem::path file = dir.Path() / "wide.png";
    test::RenderPage(spec, file);
    std::string error;
    const std::optional<scansim::ScanPicture> page = scansim::ScanPicture::Load(file.string(), error);
    EXPECT_TRUE(page) << error;
    scansim::HandOptions hand;
    hand.angleDegrees = 1.2;
    hand.driftDegrees = -0.4;
    hand.speedVariation = 0.05;
    hand.deskBefore = hand.deskAfter = hand.deskBeside = 30;
    hand.coverTo = 0.6;
    Passes made;
    made.left = scansim::HandPass(*page, hand, nullptr);
    made.right = scansim::HandPass(*page, scansim::SecondPass(hand, 0.25), nullptr);
    hand.coverTo = 0.4;
    made.narrow = scansim::HandPass(*page, hand, nullptr);
    hand.coverFrom = 0.6;
    hand.coverTo = 1;
    made.apart = scansim::HandPass(*page, hand, nullptr);
    return made;
  }();
  return passes;
}

struct Window {
  explicit Window(std::unique_ptr<BackgroundWork> work = nullptr, unsigned recognitionThreads = 0) {
    page = world.MakePage(ui, QString(), nullptr, std::move(work), recognitionThreads);
    page->OnInitDialog();
  }
  // The user slides the scanner over the page, and the scan ends (and is cleaned, inline unless
  // the worker is held).
  void Scan(const scansim::ScanPicture& pass) {
    world.drives.Scanner('E')->StartScan(pass);
    page->OnScanTimer();
    for (int i = 0; i < 400 && world.drives.Scanner('E')->Scanning(); ++i) world.poll->Fire();
    page->OnScanTimer();
  }
  const document::Document& Pages() const { return page->Document().Document(); }
  std::vector<std::string> Contents() const {
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < Pages().Count(); ++i) contents.push_back(Pages().Content(i).value_or(""));
    return contents;
  }
  std::vector<document::PageKey> Keys() const {
    std::vector<document::PageKey> keys;
    for (std::size_t i = 0; i < Pages().Count(); ++i) keys.push_back(Pages().Key(i));
    return keys;
  }
  QString Text(int id) const { return world.resources->LoadString(id); }
  QString LastOffer() const { return ui.joinOffers.isEmpty() ? QString() : ui.joinOffers.back(); }

  PageWorld world;
  RecordingUi ui;
  std::unique_ptr<PageController> page;
};

// What the joiner makes of the two pages as the document keeps them.
clean::Raster ExpectedJoin(const std::string& first, const std::string& second) {
  page::PagePicture a = page::DecodePage(first), b = page::DecodePage(second);
  a.ApplyPendingScale();
  b.ApplyPendingScale();
  return clean::JoinPasses(clean::RasterOf(a), clean::RasterOf(b)).page;
}

// The two passes scanned one after the other become one page by Join (offered, and on the
// page's own command from either of them); the page is the joiner's, shown, recognised in the
// background, and one Undo gives both scans back as the document kept them, Redo the join again,
// neither recognising anything again.
TEST(JoinPages, TwoPassesOfAWidePageBecomeOnePageAndUndoPartsThem) {
  const struct {
    const char* name;
    std::function<void(Window&)> join;
  } cases[] = {
      {"the offer taken up", [](Window& w) { w.page->OnJoinPages(); }},
      {"the last page with the one before",
       [](Window& w) {
         // The window took the offer away when its time was up.
         w.ui.joinOffers << QString();
         w.page->OnJoinOfferGone();
         w.page->OnJoinPages();
       }},
      {"the first page with the next",
       [](Window& w) {
         w.page->OnChoosePage(0);
         w.page->OnJoinPages();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool background = std::string(c.name) == "the offer taken up";
    Window w(nullptr, background ? 1 : 0);
    w.Scan(HandPasses().left);
    w.page->OnJoinPages(); // one page: nothing to join
    EXPECT_EQ(w.Pages().Count(), 1u);
    w.Scan(HandPasses().right);
    ASSERT_EQ(w.Pages().Count(), 2u);
    // The second scan is the page it will be (cleaned) before it is found to overlap page 1.
    EXPECT_EQ(w.LastOffer(), w.Text(string_id::kJoinOffer).arg(1));
    EXPECT_EQ(w.page->JoinOffered(), std::optional<int>(0));
    const std::vector<std::string> parts = w.Contents();
    const std::vector<document::PageKey> partKeys = w.Keys();
    const clean::Raster expected = ExpectedJoin(parts[0], parts[1]);
    ASSERT_GT(expected.width, w.page->Scanner()->Width());
    BackgroundRecognition* recognition = w.page->Background();
    if (recognition) recognition->WaitIdle();
    const int recognised = w.page->RecognitionsRun();
    w.ui.progress.clear(); // the bands of the pages opened: the join's are looked at

    c.join(w);
    ASSERT_EQ(w.Pages().Count(), 1u) << w.ui.messages.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(w.LastOffer().isEmpty());
    EXPECT_FALSE(w.page->JoinOffered());
    EXPECT_EQ(w.ui.confirmations.back(), w.Text(string_id::kPagesJoined).arg(1).arg(2));
    ASSERT_FALSE(w.ui.progress.empty());
    // A page chosen first has its own band before the join's.
    EXPECT_TRUE(std::any_of(w.ui.progress.begin(), w.ui.progress.end(),
                            [](const auto& shown) { return shown && shown->joiningFrom == 1; }));
    const clean::Raster shown = clean::RasterOf(w.page->Page());
    EXPECT_EQ(shown.width, expected.width);
    EXPECT_EQ(shown.height, expected.height);
    EXPECT_TRUE(shown.bytes == expected.bytes) << "the page shown is not the joiner's";
    EXPECT_TRUE(clean::RasterOf(page::DecodePage(w.Contents()[0])).bytes == expected.bytes);
    EXPECT_EQ(w.ui.pagesShown, 1);
    const std::string joined = w.Contents()[0];
    if (recognition) {
      recognition->WaitIdle();
      EXPECT_EQ(w.page->RecognitionsRun(), recognised + 1); // the joined page
    }

    w.page->OnUndo();
    EXPECT_EQ(w.ui.confirmations.back(), w.Text(string_id::kJoinUndone).arg(1).arg(2));
    EXPECT_EQ(w.Contents(), parts); // byte for byte, in their places
    EXPECT_EQ(w.Keys(), partKeys);  // the same pages: what was read of them still counts
    EXPECT_EQ(w.ui.pagesShown, 2);
    EXPECT_EQ(w.Pages().Current(), c.name == std::string("the first page with the next") ? 0u : 1u);
    EXPECT_TRUE(w.page->Page().Bits() != nullptr);
    EXPECT_EQ(w.page->Mode(), PageMode::Ready);
    w.page->OnRedo();
    EXPECT_EQ(w.Contents(), std::vector<std::string>{joined});
    EXPECT_TRUE(clean::RasterOf(w.page->Page()).bytes == expected.bytes);
    if (recognition) {
      recognition->WaitIdle();
      EXPECT_EQ(w.page->RecognitionsRun(), recognised + 1);
    }
    w.page->OnUndo();
    EXPECT_EQ(w.Contents(), parts);
    EXPECT_THAT(w.ui.messages, testing::IsEmpty());
  }
}

// Scans that do not overlap are neither offered nor joined: the joiner's reason, translated, and
// the document as it was.
TEST(JoinPages, ScansThatDoNotOverlapAreRefusedWithTheReasonAndNothingChanges) {
  Window w;
  w.Scan(HandPasses().narrow);
  w.Scan(HandPasses().apart);
  ASSERT_EQ(w.Pages().Count(), 2u);
  EXPECT_THAT(w.ui.joinOffers, testing::IsEmpty());
  const std::vector<std::string> before = w.Contents();
  const std::size_t steps = w.page->History().UndoSteps();
  w.page->OnJoinPages();
  ASSERT_EQ(w.ui.messages.size(), 1);
  EXPECT_EQ(w.ui.messages.front(), w.Text(string_id::kPagesNotJoined)
                                       .arg(1)
                                       .arg(2)
                                       .arg(w.Text(string_id::kJoinNoOverlap)));
  EXPECT_EQ(w.Contents(), before);
  EXPECT_EQ(w.page->History().UndoSteps(), steps);
  EXPECT_EQ(w.page->Mode(), PageMode::Ready);
  EXPECT_FALSE(w.page->Working());
  // In another language, the reason is that language's.
  w.world.resources->LoadLanguageModule(lang::kGerman);
  w.page->OnJoinPages();
  ASSERT_EQ(w.ui.messages.size(), 2);
  EXPECT_THAT(w.ui.messages.back().toStdString(), HasSubstr("überlappen sich nicht"));
}

// The offer goes when the user goes on, and nothing is joined without the user's word; a join
// on the worker that is cancelled, or whose pages changed meanwhile, changes nothing.
TEST(JoinPages, TheOfferGoesWhenTheUserGoesOnAndAJoinHeldUpChangesNothingIfCancelled) {
  const struct {
    const char* name;
    std::function<void(Window&)> meanwhile; // while the join waits for the worker
    int says;
  } cases[] = {
      {"cancelled", [](Window& w) { w.page->OnCancelWork(); }, string_id::kJoinCancelled},
      {"a scan began",
       [](Window& w) {
         w.world.drives.Scanner('E')->StartScan(HandPasses().narrow);
         w.page->OnScanTimer();
       },
       string_id::kJoinPagesChanged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto held = std::make_unique<test::HeldWork>();
    test::HeldWork& work = *held;
    Window w(std::move(held));
    w.Scan(HandPasses().left);
    work.RunAll();
    w.Scan(HandPasses().right);
    work.RunAll(); // the cleaning, then the look for an overlap
    ASSERT_EQ(w.page->JoinOffered(), std::optional<int>(0));
    // Turning the scan withdraws the offer; turning it back leaves none.
    w.page->OnRotateRight();
    EXPECT_TRUE(w.LastOffer().isEmpty());
    EXPECT_FALSE(w.page->JoinOffered());
    w.page->OnUndo();
    EXPECT_EQ(work.Held(), 0u);
    const std::vector<std::string> before = w.Contents();

    w.page->OnJoinPages();
    ASSERT_TRUE(w.page->Working());
    ASSERT_EQ(work.Held(), 1u);
    // While it works, the document's commands wait.
    w.page->OnRemovePage(0);
    w.page->OnJoinPages();
    EXPECT_EQ(work.Held(), 1u);
    c.meanwhile(w);
    work.RunAll();
    EXPECT_FALSE(w.page->Working());
    EXPECT_EQ(w.Contents(), before);
    EXPECT_EQ(w.ui.confirmations.back(), w.Text(c.says));
  }
}

// Join pressed while the scan just made is still being cleaned joins the cleaned scan once it is
// there, not the scan with the desk around it; an edit meanwhile drops the cleaned page, and the
// join then takes the pages as they are (a raw hand scan beside a cleaned one: refused).
TEST(JoinPages, AJoinAskedForWhileTheScanIsCleanedWaitsForTheCleanedPage) {
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "turned meanwhile" : "nothing meanwhile");
    auto held = std::make_unique<test::HeldWork>();
    test::HeldWork& work = *held;
    Window w(std::move(held));
    w.Scan(HandPasses().left);
    work.RunAll();
    w.Scan(HandPasses().right);
    ASSERT_EQ(work.Held(), 1u); // the cleaning
    const int rawWidth = w.page->Scanner()->Width();
    w.page->OnJoinPages();
    EXPECT_FALSE(w.page->Working());
    EXPECT_EQ(work.Held(), 1u);
    if (turned) {
      w.page->OnRotateRight();
      w.page->OnRotateLeft();
    }
    const std::vector<std::string> before = w.Contents();
    work.RunAll(); // the cleaning, then the join it let go
    if (turned) {
      EXPECT_EQ(w.Contents(), before);
      ASSERT_EQ(w.ui.messages.size(), 1);
      EXPECT_THAT(w.ui.messages.front().toStdString(), HasSubstr("cannot be joined"));
      EXPECT_EQ(w.page->Scanner()->Width(), rawWidth);
      continue;
    }
    ASSERT_EQ(w.Pages().Count(), 1u) << w.ui.messages.join(QStringLiteral("; ")).toStdString();
    const std::string joined = w.Contents()[0];
    w.page->OnUndo();
    ASSERT_EQ(w.Pages().Count(), 2u);
    EXPECT_LT(w.page->Scanner()->Width(), rawWidth); // the second pass as cleaned
    const std::vector<std::string> parts = w.Contents();
    EXPECT_TRUE(clean::RasterOf(page::DecodePage(joined)).bytes == ExpectedJoin(parts[0], parts[1]).bytes);
  }
}

// The window offers the join in the band under the preview, with a Join button that takes it up;
// Ctrl+J and the strip's control, which names the neighbour and the key, join too.
TEST(JoinPages, TheWindowOffersTheJoinInItsBandAndJoinsByItsButtonTheStripOrCtrlJ) {
  PageWorld world;
  auto timer = std::make_unique<ManualPollTimer>();
  ManualPollTimer* poll = timer.get();
  COCRPageDlg window(MainPageContext{world.settings, *world.resources, world.WorkFolder(), QString(),
                                     QString()},
                     world.nvusbTable, std::move(timer));
  PageController& page = window.Controller();
  const auto scan = [&](const scansim::ScanPicture& pass) {
    world.drives.Scanner('E')->StartScan(pass);
    page.OnScanTimer();
    for (int i = 0; i < 400 && world.drives.Scanner('E')->Scanning(); ++i) poll->Fire();
    page.OnScanTimer();
  };
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  scan(HandPasses().left);
  QToolButton* join = window.Strip()->findChild<QToolButton*>(QStringLiteral("JoinPages"));
  ASSERT_NE(join, nullptr);
  EXPECT_FALSE(join->isVisible());
  scan(HandPasses().right);
  WorkPanel& band = *window.Work();
  EXPECT_TRUE(band.ShowsOffer());
  EXPECT_EQ(band.Text(), "This scan overlaps page 1. Join them?");
  EXPECT_EQ(band.OfferButton()->text(), "Join");
  EXPECT_EQ(band.OfferButton()->toolTip(), "Join (Ctrl+J)");
  EXPECT_TRUE(join->isVisible());
  EXPECT_EQ(join->toolTip(), "Join with the page before (Ctrl+J)");

  QTest::mouseClick(band.OfferButton(), Qt::LeftButton);
  EXPECT_EQ(page.Document().Count(), 1);
  EXPECT_FALSE(band.ShowsOffer());
  EXPECT_EQ(band.Text(), "Pages 1 and 2 joined into one");
  EXPECT_FALSE(window.Strip()->isVisible());
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(page.Document().Count(), 2);
  QTest::keyClick(&window, Qt::Key_J, Qt::ControlModifier);
  EXPECT_EQ(page.Document().Count(), 1);
  QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(page.Document().Count(), 2);
  QTest::mouseClick(join, Qt::LeftButton);
  EXPECT_EQ(page.Document().Count(), 1);
  window.hide();
}

// An offer not taken up goes by itself, and says so (the page then joins no offered pair); one
// that a progress or a confirmation replaces says so too; one withdrawn goes without a word.
TEST(JoinPages, TheBandsOfferGoesByItselfAfterItsTime) {
  QWidget preview;
  preview.resize(500, 400);
  WorkPanel band(&preview, {});
  int accepted = 0, gone = 0;
  band.SetOfferActions([&] { ++accepted; }, [&] { ++gone; });
  preview.show();
  band.ShowOffer(QStringLiteral("offer"), QStringLiteral("Join"), QString(), std::chrono::milliseconds(1));
  QTRY_COMPARE_WITH_TIMEOUT(gone, 1, 5000);
  EXPECT_FALSE(band.ShowsOffer());
  EXPECT_TRUE(band.Text().isEmpty());
  band.ShowOffer(QStringLiteral("offer"), QStringLiteral("Join"), QString(), WorkPanel::kOfferTime);
  QTest::mouseClick(band.OfferButton(), Qt::LeftButton);
  EXPECT_EQ(accepted, 1);
  band.ShowConfirmation(QStringLiteral("done"), WorkPanel::kConfirmationTime);
  EXPECT_EQ(gone, 2);
  EXPECT_FALSE(band.OfferButton()->isVisible());
  band.ShowOffer(QStringLiteral("offer"), QStringLiteral("Join"), QString(), WorkPanel::kOfferTime);
  band.HideOffer();
  EXPECT_EQ(gone, 2);
  EXPECT_TRUE(band.Text().isEmpty());
}

} // namespace
} // namespace tessavo
