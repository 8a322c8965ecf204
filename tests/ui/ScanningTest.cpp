// SPDX-License-Identifier: GPL-3.0-or-later
// The page following the scanner: scans starting and ending with the scanner's status, the
// scanner coming and going, the picture buttons, trimming, and opening picture files.
#include "app/StringIds.h"
#include "scan/CScanner_FreeImage.h"
#include "scansim/HandPass.h"
#include "scansim/ScanPicture.h"
#include "tests/support/HeldLinkRunner.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/PageFixture.h"
#include "ui/PageButtons.h"
#include "ui/PageController.h"

#include <QImage>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include <gmock/gmock.h>

namespace tessavo {
namespace {

using test::PageWorld;
using test::Q;
using test::RecordingUi;
using test::ScopedVariable;

struct Page {
  // `plugIn` adds drives before the page looks for the scanner. With `held`, the scanner's
  // requests wait in `link` until the test lets it answer.
  explicit Page(bool withScanner = true,
                const std::function<void(scansim::SimulatedDrives&)>& plugIn = {},
                bool held = false, std::unique_ptr<BackgroundWork> background = nullptr)
      : world(withScanner) {
    if (plugIn) plugIn(world.drives);
    page = world.MakePage(ui, QString(), held ? &link : nullptr, std::move(background));
    poll = world.poll;
    page->OnInitDialog();
  }
  scansim::SimulatedScanner& Device() { return *world.drives.Scanner('E'); }
  // A scan of a `width` x `height` picture running on the device.
  void DeviceScans(std::uint32_t width = 64, std::uint32_t height = 200) {
    Device().StartScan(scansim::ScanPicture::FromColour(
        "page", width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3, 200)));
  }
  // Ticks the poll until the scan is fetched.
  void FetchAll() {
    for (int i = 0; i < 100 && Device().Scanning(); ++i) poll->Fire();
  }
  bool Enabled(int id) const { return ui.buttons.at(id); }
  // A picture file of `width` x `height` in the work folder.
  QString PictureFile(int width, int height, QImage::Format format = QImage::Format_RGB888) {
    QImage picture(width, height, format);
    picture.fill(Qt::white);
    const QString path = Q(world.work / "picture.png");
    EXPECT_TRUE(picture.save(path));
    return path;
  }

  PageWorld world;
  RecordingUi ui;
  test::HeldLinkRunner link;
  ManualPollTimer* poll = nullptr;
  std::unique_ptr<PageController> page;
};

TEST(ScanningTest, StatusOneStartsAScanAndItsEndMakesThePageReady) {
  Page page;
  page.page->OnScanTimer();
  EXPECT_EQ(page.page->Mode(), PageMode::Idle);

  page.DeviceScans();
  page.page->OnScanTimer();
  EXPECT_EQ(page.page->Mode(), PageMode::Scanning);
  EXPECT_TRUE(page.ui.busy);
  EXPECT_FALSE(page.Enabled(control_id::kDownload));
  EXPECT_EQ(page.ui.raised, 1);
  EXPECT_TRUE(page.poll->IsRunning()); // StartScan started the controller's poll
  EXPECT_FALSE(page.Enabled(control_id::kWord)); // output stays off until the first page

  const int repaints = page.ui.repaints;
  page.ui.pageChanges.clear();
  page.FetchAll();
  EXPECT_GT(page.ui.repaints, repaints); // every block redrew the preview
  EXPECT_EQ(page.page->Scanner()->Height(), 200);
  // The preview takes in only the rows a block added, from the scan's second block on.
  ASSERT_GE(page.ui.pageChanges.size(), 2u);
  EXPECT_FALSE(page.ui.pageChanges.front());
  EXPECT_THAT(std::vector<bool>(page.ui.pageChanges.begin() + 1, page.ui.pageChanges.end()),
              ::testing::Each(true));

  page.page->OnScanTimer();
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
  EXPECT_FALSE(page.ui.busy);
  for (int id : kOutputButtons) EXPECT_TRUE(page.Enabled(id)) << id;
  for (int id : kPictureButtons) EXPECT_TRUE(page.Enabled(id)) << id;
  EXPECT_TRUE(page.Enabled(control_id::kTrim));
  EXPECT_TRUE(page.Enabled(control_id::kDownload));
}

// A hand scan is cleaned as it ends (the Scan page's setting, on unless turned off): the page
// shown is the page alone, and the scan as the hand made it is kept for a step back to it. A
// scan that needs no cleaning stays as it came.
// A page of 240 x 300, dark bars where text lines would be, tilted on a desk by the simulated hand.
scansim::ScanPicture HandScan() {
  std::vector<std::uint8_t> bgr(std::size_t{240} * 300 * 3, 245);
  for (std::uint32_t y = 30; y < 270; ++y)
    for (std::uint32_t x = 25; x < 215; ++x)
      if ((y - 30) % 24 < 9 && (x / 13) % 5 != 4)
        for (std::size_t c = 0; c < 3; ++c) bgr[(std::size_t{y} * 240 + x) * 3 + c] = 20;
  scansim::HandOptions hand;
  hand.angleDegrees = 1.5;
  hand.deskBefore = hand.deskAfter = hand.deskBeside = 24;
  return scansim::HandPass(scansim::ScanPicture::FromColour("page", 240, 300, std::move(bgr)), hand,
                           nullptr);
}

TEST(ScanningTest, AHandScanIsCleanedAsItEndsUnlessTurnedOff) {
  const scansim::ScanPicture scan = HandScan();
  for (const int setting : {-1, 1, 0}) {
    SCOPED_TRACE(setting);
    Page page;
    if (setting >= 0) page.world.settings.WriteProfileInt(kSettingsSection, settings::kCleanScans, setting);
    page.page->OnScanTimer();
    page.Device().StartScan(scan);
    page.page->OnScanTimer();
    page.FetchAll();
    const std::size_t changes = page.ui.pageChanges.size();
    page.page->OnScanTimer();
    ASSERT_EQ(page.page->Mode(), PageMode::Ready);
    const CScanner_FreeImage& scanner = *page.page->Scanner();
    if (setting == 0) {
      EXPECT_EQ(scanner.Width(), static_cast<int>(scan.width));
      EXPECT_TRUE(page.page->RawScan().Empty());
      continue;
    }
    EXPECT_NEAR(scanner.Width(), 240, 3);
    EXPECT_NEAR(scanner.Height(), 300, 3);
    EXPECT_GT(page.ui.pageChanges.size(), changes); // shown at once
    EXPECT_EQ(page.page->RawScan().Width(), static_cast<int>(scan.width));
    EXPECT_EQ(page.page->RawScan().Height(), static_cast<int>(scan.height));
    // One step back is the scan as the hand made it, and forth the cleaned page again.
    page.page->OnUndo();
    EXPECT_EQ(page.page->Scanner()->Width(), static_cast<int>(scan.width));
    EXPECT_EQ(page.page->Scanner()->Height(), static_cast<int>(scan.height));
    page.page->OnRedo();
    EXPECT_NEAR(page.page->Scanner()->Width(), 240, 3);
  }
  // A scan with no desk around it is the page already.
  Page page;
  page.page->OnScanTimer();
  page.DeviceScans();
  page.page->OnScanTimer();
  page.FetchAll();
  page.page->OnScanTimer();
  EXPECT_EQ(page.page->Scanner()->Width(), 64);
  EXPECT_TRUE(page.page->RawScan().Empty());
}

// A picture opened is read on the worker, a band up meanwhile and the page shown staying until
// it is read; one that cannot be read leaves the page as it was and says why.
TEST(ScanningTest, APictureOpenedIsReadOnTheWorkerAndShownWhenReady) {
  auto held = std::make_unique<test::HeldWork>();
  test::HeldWork& work = *held;
  Page page(true, {}, false, std::move(held));
  page.page->LoadPicture(page.PictureFile(50, 60));
  ASSERT_EQ(work.Held(), 1u);
  EXPECT_TRUE(page.page->Working());
  ASSERT_FALSE(page.ui.progress.empty());
  ASSERT_TRUE(page.ui.progress.back());
  EXPECT_TRUE(page.ui.progress.back()->openingPicture);
  EXPECT_TRUE(page.page->Scanner()->Page().Empty());
  EXPECT_EQ(page.page->Document().Count(), 0);
  work.RunAll();
  EXPECT_FALSE(page.page->Working());
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
  EXPECT_EQ(page.page->Scanner()->Width(), 50);
  EXPECT_EQ(page.page->Document().Count(), 1);

  const std::filesystem::path broken = page.world.work / "broken.png";
  test::WriteFile(broken, "no picture at all");
  page.page->LoadPicture(Q(broken));
  EXPECT_EQ(page.page->Scanner()->Width(), 50);
  work.RunAll();
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
  EXPECT_EQ(page.page->Scanner()->Width(), 50);
  EXPECT_EQ(page.page->Document().Count(), 1);
  ASSERT_EQ(page.ui.messages.size(), 1);
  EXPECT_TRUE(page.ui.messages[0].contains(QStringLiteral("broken.png")));
  EXPECT_EQ(page.page->History().UndoSteps(), 1u);
}

// Cleaning runs on the worker: the raw scan is the page until the cleaned one comes, which then
// replaces it in one step (in the document too); whatever changed the page meanwhile, or holds
// it, drops the cleaned page.
TEST(ScanningTest, TheCleanedScanComesFromTheWorkerUnlessThePageChangedMeanwhile) {
  const scansim::ScanPicture scan = HandScan();
  const int rawWidth = static_cast<int>(scan.width);
  const struct {
    const char* name;
    std::function<void(Page&)> meanwhile;
    int width;       // of the page once the worker is done
    PageMode mode;
    std::size_t laterSteps; // undo steps the worker's own jobs of the meanwhile add
  } cases[] = {
      {"nothing", [](Page&) {}, 240, PageMode::Ready, 0},
      {"turned", [](Page& p) { p.page->OnRotateRight(); }, static_cast<int>(scan.height),
       PageMode::Ready, 0},
      {"trimming", [](Page& p) { p.page->OnTrim(); }, rawWidth, PageMode::Trimming, 0},
      // The picture is read on the worker after the cleaning: its step comes then.
      {"a picture opened", [](Page& p) { p.page->LoadPicture(p.PictureFile(50, 60)); }, 50,
       PageMode::Ready, 1},
      // The picture saved is the page shown when Save Image was pressed; it stays the page.
      {"saving the picture",
       [](Page& p) {
         p.ui.savePath = Q(p.world.work / "page.png");
         p.page->OnSaveImage();
       },
       rawWidth, PageMode::Ready, 0},
      {"scanning again",
       [](Page& p) {
         p.DeviceScans();
         p.page->OnScanTimer();
       },
       -1, PageMode::Scanning, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto held = std::make_unique<test::HeldWork>();
    test::HeldWork& work = *held;
    Page page(true, {}, false, std::move(held));
    page.page->OnScanTimer();
    page.Device().StartScan(scan);
    page.page->OnScanTimer();
    page.FetchAll();
    page.page->OnScanTimer();
    ASSERT_EQ(page.page->Mode(), PageMode::Ready);
    EXPECT_EQ(page.page->Scanner()->Width(), rawWidth); // the raw scan, shown and kept
    EXPECT_EQ(page.page->Document().Count(), 1);
    ASSERT_EQ(work.Held(), 1u);
    c.meanwhile(page);
    const std::size_t steps = page.page->History().UndoSteps();
    const QImage rawThumbnail = page.page->Document().Thumbnails().value(0);
    work.RunAll();
    EXPECT_EQ(page.page->Mode(), c.mode);
    if (c.width >= 0) {
      EXPECT_EQ(page.page->Scanner()->Width(), c.width);
    }
    if (std::string(c.name) != "nothing") {
      EXPECT_TRUE(page.page->RawScan().Empty());
      EXPECT_EQ(page.page->History().UndoSteps(), steps + c.laterSteps);
      continue;
    }
    EXPECT_EQ(page.page->RawScan().Width(), rawWidth);
    EXPECT_EQ(page.page->History().UndoSteps(), steps + 1);
    EXPECT_NE(page.page->Document().Thumbnails().value(0), rawThumbnail); // the document's too
    page.page->OnUndo();
    EXPECT_EQ(page.page->Scanner()->Width(), rawWidth);
    EXPECT_EQ(page.page->Document().Thumbnails().value(0), rawThumbnail);
  }
}

// A block lost on the way or narrower than the page leaves a gap the scanner never fills: the
// page keeps the lines received, and a note over the preview tells the user that it is only part
// of the page.
TEST(ScanningTest, AScanThatLostLinesEndsAsAPartialPageAndSaysSo) {
  const struct {
    const char* name;
    std::function<void(scansim::SimulatedScanner&)> fault;
    int height;
    bool told;
  } cases[] = {
      {"whole", [](auto&) {}, 200, false},
      {"a block dropped", [](auto& d) { d.SetDropBlock(2); }, 136, true},
      {"a narrow block", [](auto& d) { d.SetNarrowBlock(3); }, 136, true},
  };
  for (const auto& c : cases) {
    Page page;
    c.fault(page.Device());
    page.DeviceScans(64, 200); // blocks of 64 lines
    page.page->OnScanTimer();
    ASSERT_EQ(page.page->Mode(), PageMode::Scanning) << c.name;
    page.FetchAll();
    page.page->OnScanTimer();
    EXPECT_EQ(page.page->Mode(), PageMode::Ready) << c.name;
    EXPECT_EQ(page.page->Scanner()->Height(), c.height) << c.name;
    const QString note = page.world.resources->LoadString(string_id::kPartialPage);
    EXPECT_EQ(page.ui.hints, c.told ? QStringList{note} : QStringList()) << c.name;
    EXPECT_EQ(page.page->PartialPageShown(), c.told) << c.name;
    EXPECT_TRUE(page.ui.messages.isEmpty()) << c.name; // no dialog holds the buttons
    if (!c.told) continue;
    // An edit keeps the note; the next scan takes it away.
    page.page->OnRotateRight();
    EXPECT_EQ(page.ui.hints.size(), 1) << c.name;
    page.Device().ClearFaults();
    page.DeviceScans();
    page.page->OnScanTimer();
    EXPECT_EQ(page.ui.hints, (QStringList{note, QString()})) << c.name;
  }
  // Opening a picture takes it away too.
  Page page;
  page.Device().SetDropBlock(1);
  page.DeviceScans();
  page.page->OnScanTimer();
  page.FetchAll();
  page.page->OnScanTimer();
  ASSERT_TRUE(page.page->PartialPageShown());
  page.page->LoadPicture(page.PictureFile(40, 30));
  EXPECT_FALSE(page.page->PartialPageShown());
  EXPECT_EQ(page.ui.hints.back(), QString());
}

TEST(ScanningTest, AFailingStatusRequestEndsTheScan) {
  Page page;
  page.DeviceScans();
  page.page->OnScanTimer();
  ASSERT_EQ(page.page->Mode(), PageMode::Scanning);
  page.Device().SetGetDataFailing(0, true);
  page.page->OnScanTimer();
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
}

TEST(ScanningTest, ScansWaitWhileTrimmingOrLoading) {
  Page page;
  page.page->LoadPicture(page.PictureFile(40, 30));
  ASSERT_EQ(page.page->Mode(), PageMode::Ready);
  page.page->OnTrim();
  ASSERT_EQ(page.page->Mode(), PageMode::Trimming);
  page.Device().SetStatusAnswer(1);
  page.page->OnScanTimer();
  EXPECT_EQ(page.page->Mode(), PageMode::Trimming);

  // Leaving trimming with the scanner still scanning: the next tick starts the scan.
  page.page->OnTrim();
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
  page.page->OnScanTimer();
  EXPECT_EQ(page.page->Mode(), PageMode::Scanning);

  // While the open dialog is up the page is loading and the scanner is not followed; after a
  // cancel it is followed again.
  Page loading;
  loading.Device().SetStatusAnswer(1);
  PageMode during = PageMode::Idle;
  loading.ui.duringDialog = [&] {
    loading.page->OnScanTimer();
    during = loading.page->Mode();
  };
  loading.page->OnDownload();
  EXPECT_EQ(during, PageMode::Loading);
  EXPECT_EQ(loading.page->Mode(), PageMode::Idle);
  loading.page->OnScanTimer();
  EXPECT_EQ(loading.page->Mode(), PageMode::Scanning);
}

TEST(ScanningTest, RotateDuringAScanMakesThePageReadyAndTheNextTickStartsANewScan) {
  Page page;
  page.DeviceScans(64, 400);
  page.page->OnScanTimer();
  page.poll->Fire();
  ASSERT_GT(page.page->Scanner()->Height(), 0);
  const int scans = page.Device().ScansStarted();
  page.page->OnRotateRight();
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
  page.page->OnScanTimer(); // the scanner still reports scanning
  EXPECT_EQ(page.page->Mode(), PageMode::Scanning);
  EXPECT_EQ(page.page->Scanner()->Height(), 0); // StartScan dropped the page so far
  EXPECT_EQ(page.Device().ScansStarted(), scans);
}

TEST(ScanningTest, UnpluggingEmptiesTheSlotAndDetectionRunsUntilTheScannerIsBack) {
  Page page;
  ASSERT_EQ(page.page->Scanner()->Slot(), 5);
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.page->Scanner()->Slot(), 5);
  EXPECT_EQ(page.ui.raised, 0); // present all along: nothing comes to the front

  page.world.drives.RemoveDrive('E');
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.page->Scanner()->Slot(), 0);
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.page->Scanner()->Slot(), 0);
  EXPECT_EQ(page.ui.raised, 0);

  page.world.drives.AddScanner('G');
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.page->Scanner()->Slot(), 7);
  EXPECT_EQ(page.ui.raised, 1);

  // A slot above 26 (set by hand) is no scanner.
  page.page->Scanner()->SetSlot(27);
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.page->Scanner()->Slot(), 7);
}

// A removable drive refused for lack of permission, while no scanner answers, is most likely the
// scanner without its access rule: the preview names the command that grants access.
TEST(ScanningTest, TheAccessHintShowsWhileNoScannerIsFoundAndADriveIsRefused) {
  const QString hint = QStringLiteral(
      "Tessavo is not allowed to open a plugged-in drive that may be the scanner. To grant access, "
      "run this once in a terminal:\nsudo tessavo-scan --grant-access");
  const struct {
    const char* name;
    std::function<void(scansim::SimulatedDrives&)> plugIn;
    bool withScanner;
    bool shown;
  } cases[] = {
      {"refused", [](auto& d) { d.RefuseDrive('C', EACCES); }, false, true},
      {"not permitted", [](auto& d) { d.RefuseDrive('C', EPERM); }, false, true},
      {"busy", [](auto& d) { d.RefuseDrive('C', EBUSY); }, false, false},
      {"a disk opened", [](auto& d) { d.AddDisk('C', scanner::DriveType::Removable); }, false,
       false},
      {"a scanner besides", [](auto& d) { d.RefuseDrive('C', EACCES); }, true, false},
  };
  for (const auto& c : cases) {
    Page page(c.withScanner, c.plugIn);
    EXPECT_EQ(page.ui.hints, c.shown ? QStringList{hint} : QStringList()) << c.name;
    EXPECT_EQ(page.page->AccessHintShown(), c.shown) << c.name;
  }

  Page page(false, [](auto& d) { d.RefuseDrive('C', EACCES); });
  for (int i = 0; i < 3; ++i) page.page->OnPresenceTimer();
  EXPECT_EQ(page.ui.hints, QStringList{hint}) << "shown once, not on every check";
  EXPECT_TRUE(page.ui.messages.isEmpty());

  page.world.drives.AddScanner('G');
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.page->Scanner()->Slot(), 7);
  EXPECT_EQ(page.ui.hints, (QStringList{hint, QString()}));
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.ui.hints.size(), 2);

  // The scanner goes while the refused drive stays: the hint is back, until that drive goes too.
  page.world.drives.RemoveDrive('G');
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.ui.hints, (QStringList{hint, QString(), hint}));
  page.world.drives.RemoveDrive('C');
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.ui.hints, (QStringList{hint, QString(), hint, QString()}));
  EXPECT_FALSE(page.page->AccessHintShown());
}

// While the scanner does not answer, the timers ask it nothing more, the preview says so over the
// access hint, and everything goes on by itself once it answers.
TEST(ScanningTest, WhileTheScannerDoesNotAnswerThePageAsksNoMoreAndSaysSo) {
  const auto text = [](int id, Page& page) { return page.world.resources->LoadString(id); };
  Page page(false, [](auto& d) { d.RefuseDrive('C', EACCES); }, true);
  EXPECT_EQ(page.link.Held(), 3u); // the detection, the colour mode, the low resolution
  page.page->OnPresenceTimer();
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.link.Held(), 4u);
  EXPECT_TRUE(page.ui.hints.isEmpty()); // the detection has not answered yet

  page.link.waiting = PageController::kNotAnsweringAfter - std::chrono::milliseconds(1);
  page.page->OnPresenceTimer();
  EXPECT_FALSE(page.page->NotAnsweringShown());
  page.link.waiting = PageController::kNotAnsweringAfter;
  page.page->OnPresenceTimer();
  page.page->OnPresenceTimer();
  EXPECT_TRUE(page.page->NotAnsweringShown());
  EXPECT_EQ(page.ui.hints, QStringList{text(string_id::kScannerNotAnswering, page)});
  EXPECT_EQ(page.link.Held(), 4u);

  // It answers: no scanner, a drive refused. The access hint waits for the next check.
  page.link.AnswerAll();
  EXPECT_TRUE(page.page->AccessHintShown());
  EXPECT_EQ(page.ui.hints.size(), 1);
  page.page->OnPresenceTimer();
  EXPECT_FALSE(page.page->NotAnsweringShown());
  EXPECT_EQ(page.ui.hints.back(), text(string_id::kScannerAccessHint, page));

  // The scan timer: one status question at a time, and the mode follows its answer.
  page.link.AnswerAll();
  page.world.drives.AddScanner('E');
  page.page->OnPresenceTimer();
  page.link.AnswerAll();
  ASSERT_EQ(page.page->Scanner()->Slot(), 5);
  EXPECT_EQ(page.ui.hints.back(), QString());
  page.DeviceScans();
  for (int i = 0; i < 3; ++i) page.page->OnScanTimer();
  EXPECT_EQ(page.link.Held(), 1u);
  EXPECT_EQ(page.page->Mode(), PageMode::Idle);
  page.link.AnswerAll();
  EXPECT_EQ(page.page->Mode(), PageMode::Scanning);

  // In French too.
  page.page->Scanner()->SetSlot(0);
  page.link.AnswerAll();
  page.world.resources->LoadLanguageModule(lang::kFrench);
  page.page->OnPresenceTimer();
  page.page->OnPresenceTimer();
  EXPECT_EQ(page.ui.hints.back(), QStringLiteral("Le scanner ne répond pas."));
}

TEST(ScanningTest, TheAccessHintFollowsTheInterfaceLanguageChosenInTheSettings) {
  Page page(false, [](auto& d) { d.RefuseDrive('C', EACCES); });
  ASSERT_EQ(page.ui.hints.size(), 1);
  page.ui.settingsDialog = [&] {
    page.world.resources->LoadLanguageModule(lang::kFrench);
    return true;
  };
  page.page->OnSetting();
  ASSERT_EQ(page.ui.hints.size(), 2);
  EXPECT_TRUE(page.ui.hints[1].startsWith(QStringLiteral("Tessavo n'a pas l'autorisation")));
  EXPECT_TRUE(page.ui.hints[1].endsWith(QStringLiteral("\nsudo tessavo-scan --grant-access")));
}

TEST(ScanningTest, TrimArithmeticOnThePreviewNumbers) {
  // A 1000 x 2000 picture in the 502 x 400 preview: s = 5, D = (151, 0, 351, 400).
  Page page;
  page.page->LoadPicture(page.PictureFile(1000, 2000));
  page.page->SetPreviewGeometry(5.0f, QRect(151, 0, 200, 400));
  page.page->OnTrim();
  page.page->OnTrimPress(QPoint(100, 50));
  page.page->OnTrimDrag(QPoint(300, 350), QSize(502, 400));
  ASSERT_EQ(page.page->TrimRectangle(),
            std::make_pair(QPoint(100, 50), QPoint(300, 350)));
  page.page->OnTrim();
  // Clamped to 151..351, shifted by 151, times 5: columns 0..745, rows 250..1750.
  EXPECT_EQ(page.page->Scanner()->Width(), 745);
  EXPECT_EQ(page.page->Scanner()->Height(), 1500);
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
}

TEST(ScanningTest, TrimmingEdgeCases) {
  Page page;
  page.page->LoadPicture(page.PictureFile(1000, 2000));
  page.page->SetPreviewGeometry(5.0f, QRect(151, 0, 200, 400));

  // Entering trimming turns the editing buttons off but Trim.
  page.page->OnTrim();
  for (int id : kOutputButtons) EXPECT_FALSE(page.Enabled(id));
  for (int id : kPictureButtons) EXPECT_FALSE(page.Enabled(id));
  EXPECT_FALSE(page.Enabled(control_id::kDownload));
  EXPECT_TRUE(page.Enabled(control_id::kTrim));

  // The end point is kept inside the preview: x in [2, cw - 2], y in [2, ch].
  page.page->OnTrimPress(QPoint(200, 100));
  page.page->OnTrimDrag(QPoint(900, 900), QSize(502, 400));
  EXPECT_EQ(page.page->TrimRectangle()->second, QPoint(500, 400));
  page.page->OnTrimDrag(QPoint(-5, -5), QSize(502, 400));
  EXPECT_EQ(page.page->TrimRectangle()->second, QPoint(2, 2));

  // The right button clears the rectangle; Trim then only leaves trimming.
  page.page->OnTrimClear();
  EXPECT_FALSE(page.page->TrimRectangle());
  page.page->OnTrim();
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
  EXPECT_EQ(page.page->Scanner()->Width(), 1000);

  // A rectangle of no width after clamping leaves the picture as it was.
  page.page->OnTrim();
  page.page->OnTrimPress(QPoint(10, 10));
  page.page->OnTrimDrag(QPoint(100, 300), QSize(502, 400)); // both left of D: x clamps to 151
  page.page->OnTrim();
  EXPECT_EQ(page.page->Scanner()->Width(), 1000);
  EXPECT_EQ(page.page->Scanner()->Height(), 2000);

  // Esc with a rectangle drawn: the page stays as it was, Ready, the buttons back on.
  page.page->OnTrim();
  page.page->OnTrimPress(QPoint(160, 10));
  page.page->OnTrimDrag(QPoint(300, 300), QSize(502, 400));
  page.page->OnLeaveTrimming();
  EXPECT_EQ(page.page->Mode(), PageMode::Ready);
  EXPECT_FALSE(page.page->TrimRectangle());
  EXPECT_EQ(page.page->Scanner()->Width(), 1000);
  EXPECT_EQ(page.page->Scanner()->Height(), 2000);
  for (int id : kOutputButtons) EXPECT_TRUE(page.Enabled(id));
  for (int id : kPictureButtons) EXPECT_TRUE(page.Enabled(id));
  EXPECT_TRUE(page.Enabled(control_id::kDownload));
  // Trim afterwards starts trimming again rather than cutting with an old rectangle.
  page.page->OnTrim();
  EXPECT_EQ(page.page->Mode(), PageMode::Trimming);
  EXPECT_FALSE(page.page->TrimRectangle());
}

TEST(ScanningTest, EscOutsideTrimmingChangesNothing) {
  // Without a page, Esc must not turn the output buttons on.
  Page page;
  page.page->OnLeaveTrimming();
  EXPECT_EQ(page.page->Mode(), PageMode::Idle);
  for (int id : kOutputButtons) EXPECT_FALSE(page.Enabled(id));
  EXPECT_FALSE(page.Enabled(control_id::kTrim));
}

TEST(ScanningTest, PictureButtonsEditAndMakeThePageReady) {
  Page page;
  page.page->LoadPicture(page.PictureFile(40, 30));
  struct Case {
    void (PageController::*command)();
    int width, height;
  };
  for (const Case& c : {Case{&PageController::OnRotateRight, 30, 40},
                        Case{&PageController::OnRotateLeft, 40, 30},
                        Case{&PageController::OnFlip, 40, 30},
                        Case{&PageController::OnMirror, 40, 30}}) {
    const int repaints = page.ui.repaints;
    (page.page.get()->*c.command)();
    EXPECT_EQ(page.page->Scanner()->Width(), c.width);
    EXPECT_EQ(page.page->Scanner()->Height(), c.height);
    EXPECT_EQ(page.page->Mode(), PageMode::Ready);
    EXPECT_GE(page.ui.repaints, repaints + 2); // the change, then the ready step
  }
}

// An uncompressed TIFF of 8-bit grey pages of the given sizes, all black.
std::string GreyTiff(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sizes) {
  std::string bytes("II*\0", 4);
  const auto put = [&bytes](std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<char>(value >> (8 * i)));
  };
  put(8, 4);
  for (std::size_t n = 0; n < sizes.size(); ++n) {
    const auto [width, height] = sizes[n];
    const std::uint32_t data = static_cast<std::uint32_t>(bytes.size()) + 2 + 9 * 12 + 4;
    const std::uint32_t next = n + 1 < sizes.size() ? data + width * height : 0;
    put(9, 2);
    const std::uint32_t entries[][3] = {
        {256, 3, width}, {257, 3, height}, {258, 3, 8},
        {259, 3, 1},     {262, 3, 1},      {273, 4, data},
        {277, 3, 1},     {278, 3, height}, {279, 4, width * height}};
    for (const auto& entry : entries) {
      put(entry[0], 2);
      put(entry[1], 2);
      put(1, 4);
      put(entry[2], 4);
    }
    put(next, 4);
    bytes.append(width * height, '\0');
  }
  return bytes;
}

TEST(ScanningTest, OpeningPictures) {
  // The start-up file: no dialog, the page ready.
  {
    Page page;
    const QString file = page.PictureFile(40, 30, QImage::Format_Mono);
    page.page->LoadPicture(file);
    EXPECT_TRUE(page.ui.dialogs.empty());
    EXPECT_EQ(page.page->Mode(), PageMode::Ready);
    EXPECT_EQ(page.page->Scanner()->BitsPerPixel(), 24); // a 1-bit picture shown in colour
    EXPECT_TRUE(page.Enabled(control_id::kWord));
  }
  // Download: the dialog in the card's picture folder, the chosen file loaded.
  {
    Page page;
    const std::filesystem::path card = page.world.work / "card";
    std::filesystem::create_directories(card / "DCIM" / "100MEDIA");
    page.world.drives.SetCardFolder('E', card.string());
    page.ui.chosenFile = page.PictureFile(40, 30);
    page.page->OnDownload();
    ASSERT_EQ(page.ui.dialogs.size(), 1u);
    EXPECT_EQ(page.ui.dialogs[0].title, "Select a file");
    EXPECT_EQ(page.ui.dialogs[0].filter,
              "Image Files (*.tif *.tiff *.jpg *.jpeg *.bmp *.png *.j2k *.j2c)");
    EXPECT_EQ(page.ui.dialogs[0].folder, Q(card / "DCIM" / "100MEDIA"));
    EXPECT_EQ(page.page->Mode(), PageMode::Ready);
    EXPECT_EQ(page.ui.windowRepaints, 1);
    EXPECT_TRUE(page.ui.messages.isEmpty());
  }
  // A file of several pages: the first is opened, and the user is told the others were not.
  {
    Page page;
    const std::filesystem::path tiff = page.world.work / "pages.tif";
    test::WriteFile(tiff, GreyTiff({{40, 30}, {20, 20}, {30, 40}}));
    page.page->LoadPicture(Q(tiff));
    EXPECT_EQ(page.page->Mode(), PageMode::Ready);
    EXPECT_EQ(page.page->Scanner()->Width(), 40);
    ASSERT_EQ(page.ui.messages.size(), 1);
    EXPECT_EQ(page.ui.messages[0], "Only the first page of this file was opened. The file holds 3 "
                                   "pages; the others were not opened.");
  }
  // Without a scanner, or with a card that holds no pictures, the dialog opens in the user's
  // pictures folder, and in the home folder while there is none.
  {
    const test::TempDir home;
    const ScopedVariable homeFolder("HOME", home.Path().string());
    const ScopedVariable configFolder("XDG_CONFIG_HOME", (home / ".config").string());
    const std::filesystem::path card = home / "card";
    std::filesystem::create_directories(card / "DCIM");
    for (const bool withScanner : {false, true}) {
      SCOPED_TRACE(withScanner ? "a card without pictures" : "no scanner");
      std::filesystem::remove_all(home / "Pictures");
      Page page(withScanner);
      if (withScanner) page.world.drives.SetCardFolder('E', card.string());
      page.page->OnDownload();
      std::filesystem::create_directory(home / "Pictures");
      page.page->OnDownload();
      ASSERT_EQ(page.ui.dialogs.size(), 2u);
      EXPECT_EQ(page.ui.dialogs[0].folder.toStdString(), home.Path().string());
      EXPECT_EQ(page.ui.dialogs[1].folder.toStdString(), (home / "Pictures").string());
      EXPECT_EQ(page.page->Mode(), PageMode::Idle); // cancelled: back to following the scanner
    }
  }
}

TEST(ScanningTest, AFailedLoadSaysWhichFileAndWhyKeepsThePageAndTheScannerIsFollowedAgain) {
  Page page;
  page.page->LoadPicture(page.PictureFile(40, 30));
  const std::filesystem::path text = page.world.work / "notes.png";
  test::WriteFile(text, "not a picture");
  struct Case {
    QString path;
    const char* reason;
  };
  // A picture whose header promises 40000 x 40000 pixels: refused before anything is decoded.
  const std::filesystem::path huge = page.world.work / "huge.bmp";
  std::string bmp(54, '\0');
  const auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) bmp[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  };
  bmp[0] = 'B';
  bmp[1] = 'M';
  put(2, 54, 4);     // file size as stated
  put(10, 54, 4);    // pixels start
  put(14, 40, 4);    // info header size
  put(18, 40000, 4); // width
  put(22, 40000, 4); // height
  put(26, 1, 2);     // planes
  put(28, 24, 2);    // bits per pixel
  test::WriteFile(huge, bmp);
  const std::filesystem::path loop = page.world.work / "loop.png";
  std::filesystem::create_symlink("loop.png", loop);
  const std::filesystem::path headerOnly = page.world.work / "header.ppm";
  test::WriteFile(headerOnly, "P6\n100 100\n255\n");
  const std::filesystem::path fifo = page.world.work / "fifo.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const Case& c : {Case{Q(huge), "it is larger than a page can be"},
                        Case{Q(headerOnly), "its picture data is missing or cut short"},
                        Case{Q(fifo), "it is not a regular file"},
                        Case{Q(text), "it is not a picture Tessavo can read"},
                        Case{Q(page.world.work / "missing.png"), "the file does not exist"},
                        Case{Q(loop), "its symbolic links form a loop"},
                        Case{Q(text / "page.png"), "a part of its path is not a folder"},
                        Case{Q(page.world.work.Path()), "it is a folder"}}) {
    page.ui.messages.clear();
    page.page->LoadPicture(c.path);
    ASSERT_EQ(page.ui.messages.size(), 1);
    EXPECT_TRUE(page.ui.messages[0].startsWith("Cannot open " + c.path + ": "))
        << page.ui.messages[0].toStdString();
    EXPECT_TRUE(page.ui.messages[0].contains(QLatin1String(c.reason)))
        << page.ui.messages[0].toStdString();
    // The page shown before stays, with its commands.
    EXPECT_EQ(page.page->Mode(), PageMode::Ready);
    EXPECT_TRUE(page.Enabled(control_id::kWord));
    EXPECT_EQ(page.page->Scanner()->Width(), 40);
    EXPECT_EQ(page.page->Scanner()->Height(), 30);
  }
  page.Device().SetStatusAnswer(1);
  page.page->OnScanTimer();
  EXPECT_EQ(page.page->Mode(), PageMode::Scanning);
}

} // namespace
} // namespace tessavo
