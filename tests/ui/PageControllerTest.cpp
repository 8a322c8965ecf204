// SPDX-License-Identifier: GPL-3.0-or-later
// The main page's workflow without its window: what it reads and writes at start and end, the
// initial state, and the commands of the title strip and the Setting button.
#include "ui/PageController.h"

#include "app/StringIds.h"
#include "scan/CScanner_FreeImage.h"
#include "scan/PollTimer.h"
#include "scanner/NvUSBRequest.h"
#include "tests/ui/PageFixture.h"
#include "ui/PageButtons.h"

#include <QFileInfo>
#include <QImage>

#include <gmock/gmock.h>

namespace tessavo {
namespace {

using test::PageWorld;
using test::Q;
using test::RecordingUi;
using ::testing::ElementsAre;

TEST(PageControllerTest, StartSendsTheStoredColourModeThenLowResolutionAndEntersTheInitialState) {
  struct Case {
    std::optional<int> storedColor;
    std::uint32_t expected;
  };
  for (const Case& c : {Case{std::nullopt, 4u}, Case{1, 4u}, Case{0, 3u}, Case{7, 3u}}) {
    PageWorld world;
    if (c.storedColor) world.settings.WriteProfileInt("Tessavo", "OCRScanColor", *c.storedColor);
    RecordingUi ui;
    auto page = world.MakePage(ui);
    page->OnInitDialog();
    // Newer firmware: the low resolution is value 10.
    EXPECT_THAT(world.SetDataValues(), ElementsAre(c.expected, 10u));

    EXPECT_EQ(page->Mode(), PageMode::Idle);
    EXPECT_FALSE(ui.busy);
    for (int id : kOutputButtons) EXPECT_FALSE(ui.buttons.at(id)) << id;
    for (int id : kPictureButtons) EXPECT_FALSE(ui.buttons.at(id)) << id;
    EXPECT_FALSE(ui.buttons.at(control_id::kTrim));
    EXPECT_TRUE(ui.buttons.at(control_id::kDownload));
    // Setting and the title-strip buttons are never disabled; Zoom, on a screen it fits, neither.
    for (int id :
         {control_id::kSetting, control_id::kExit, control_id::kMinimize, control_id::kHelp})
      EXPECT_EQ(ui.buttons.count(id), 0u) << id;
    EXPECT_TRUE(ui.buttons.at(control_id::kZoom));
    EXPECT_EQ(ui.repaints, 1);
  }
}

TEST(PageControllerTest, WithoutAScannerNothingIsSent) {
  // Drives that are no scanner: the removable one is asked for the scanner's signature.
  PageWorld world(false);
  world.drives.AddDisk('C', scanner::DriveType::Fixed);
  world.drives.AddDisk('D', scanner::DriveType::Removable);
  RecordingUi ui;
  auto page = world.MakePage(ui);
  page->OnInitDialog();
  page->OnStartupTimer();
  page->OnPresenceTimer();
  page->OnScanTimer();
  EXPECT_EQ(page->Scanner()->Slot(), 0);
  EXPECT_EQ(page->Mode(), PageMode::Idle);
  // The search for the scanner is all that reached a drive: no colour mode, no resolution, no
  // status request went to a drive that did not answer as the scanner.
  const std::vector<test::RecordingDrives::Request> requests = world.requests.Requests();
  EXPECT_FALSE(requests.empty());
  std::vector<std::string> others; // drive letter, service class and sub-command
  for (const test::RecordingDrives::Request& request : requests) {
    if (request.letter == 'D' && request.block[0] == scanner::kVendorOpcode &&
        request.block[10] == scanner::kServiceClass &&
        request.block[11] == scanner::kProbeSignature)
      continue;
    others.push_back(std::string(1, request.letter) + " " + std::to_string(request.block[10]) +
                     "/" + std::to_string(request.block[11]));
  }
  EXPECT_THAT(others, ::testing::IsEmpty());
}

TEST(PageControllerTest, WorkFolderMadeForTheUserAloneAndTemporaryFilesDeletedAtTheEnd) {
  PageWorld world;
  RecordingUi ui;
  auto page = world.MakePage(ui);
  const QFileInfo folder(world.WorkFolder());
  ASSERT_TRUE(folder.isDir());
  EXPECT_EQ(folder.permissions() & 0x0077, QFileDevice::Permissions());

  const QStringList expected{"temp.bmp", "temp.rtf", "temp.txt", "temp.docx", "temp.xlsx",
                             "temp.pdf"};
  ASSERT_EQ(page->TemporaryFiles().size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(page->TemporaryFiles()[i], world.WorkFolder() + "/" + expected[i]);
    if (i % 2 == 0) test::WriteFile(page->TemporaryFiles()[i].toStdString(), "x");
  }
  const std::filesystem::path keep = world.work / "Tessavo" / "page.docx";
  test::WriteFile(keep, "the user's");
  page.reset();
  for (const QString& path : expected)
    EXPECT_FALSE(QFileInfo::exists(world.WorkFolder() + "/" + path)) << path.toStdString();
  EXPECT_EQ(test::ReadFile(keep), "the user's");
}

TEST(PageControllerTest, ZoomWritesMaxWndAtOnceAndTheEndWritesBothKeys) {
  PageWorld world;
  RecordingUi ui;
  auto page = world.MakePage(ui);
  EXPECT_FALSE(page->Zoomed());
  page->OnZoom();
  EXPECT_EQ(world.settings.GetProfileInt("Tessavo", "MaxWnd", -1), 1);
  page->OnZoom();
  EXPECT_EQ(world.settings.GetProfileInt("Tessavo", "MaxWnd", -1), 0);
  page->OnZoom();
  EXPECT_THAT(ui.layouts, ElementsAre(true, false, true));

  const WindowPlacement placed = WindowPlacement::ForNormalWindow(QRect(120, 80, 1280, 960));
  page->RecordPlacement(placed);
  world.settings.WriteProfileInt("Tessavo", "MaxWnd", 0);
  page.reset();
  EXPECT_EQ(world.settings.GetProfileInt("Tessavo", "MaxWnd", -1), 1);
  const auto stored = world.settings.GetProfileBinary("Tessavo", "WP");
  ASSERT_EQ(stored.size(), 44u);

  // The next page starts zoomed where the last one was.
  RecordingUi next;
  auto again = world.MakePage(next);
  EXPECT_TRUE(again->Zoomed());
  EXPECT_EQ(again->Placement(), placed);
}

TEST(PageControllerTest, ZoomOnlyWhereTheLargeWindowFitsTheScreensAvailableArea) {
  struct Case {
    const char* what;
    QSize available;
    int stored; // "MaxWnd" at the start
    bool fits;  // Zoom enabled, without a note
    bool startZoomed;
  };
  const Case cases[] = {
      {"laptop 1366 x 768, stored normal", {1366, 740}, 0, false, false},
      {"laptop 1366 x 768, stored zoomed", {1366, 740}, 1, false, false},
      {"1920 x 1080, stored normal", {1920, 1040}, 0, true, false},
      {"1920 x 1080, stored zoomed", {1920, 1040}, 1, true, true},
      {"exactly the large window", {1280, 960}, 1, true, true},
      {"one row short", {1280, 959}, 1, false, false},
      {"one column short", {1279, 960}, 1, false, false},
      {"no screen to ask", {}, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageWorld world;
    world.settings.WriteProfileInt("Tessavo", "MaxWnd", c.stored);
    RecordingUi ui;
    ui.availableScreen = c.available;
    auto page = world.MakePage(ui);
    page->OnInitDialog();
    EXPECT_EQ(page->Zoomed(), c.startZoomed);
    EXPECT_EQ(ui.buttons.at(control_id::kZoom), c.fits);
    EXPECT_EQ(ui.notes.at(control_id::kZoom),
              c.fits ? QString() : world.resources->LoadString(string_id::kZoomDoesNotFit));

    // Pressed anyway (the screen shrank since): nothing changes where it does not fit.
    const bool wasZoomed = page->Zoomed();
    page->OnZoom();
    EXPECT_EQ(page->Zoomed(), c.fits ? !wasZoomed : false);
    EXPECT_EQ(ui.layouts, c.fits ? std::vector<bool>{!wasZoomed} : std::vector<bool>{});
    // The end keeps what the window really is.
    const bool zoomedAtTheEnd = page->Zoomed();
    page.reset();
    EXPECT_EQ(world.settings.GetProfileInt("Tessavo", "MaxWnd", -1), zoomedAtTheEnd ? 1 : 0);
  }

  // A zoomed window moved to a screen too small for it comes back to the normal size, and Zoom
  // is disabled there; moved back, Zoom is offered again.
  PageWorld world;
  RecordingUi ui;
  auto page = world.MakePage(ui);
  page->OnInitDialog();
  page->OnZoom();
  page->OnWindowMoved(); // on the same screen
  EXPECT_TRUE(page->Zoomed());
  ui.availableScreen = QSize(1366, 740);
  page->OnWindowMoved();
  EXPECT_FALSE(page->Zoomed());
  EXPECT_EQ(world.settings.GetProfileInt("Tessavo", "MaxWnd", -1), 0);
  EXPECT_THAT(ui.layouts, ElementsAre(true, false));
  EXPECT_FALSE(ui.buttons.at(control_id::kZoom));
  EXPECT_FALSE(ui.notes.at(control_id::kZoom).isEmpty());
  // OK in the settings gives the buttons their texts again (maybe in another language): the note
  // comes with them.
  ui.notes.clear();
  ui.settingsDialog = [] { return true; };
  page->OnSetting();
  EXPECT_EQ(ui.notes.at(control_id::kZoom),
            world.resources->LoadString(string_id::kZoomDoesNotFit));
  ui.availableScreen = QSize(1920, 1040);
  page->OnWindowMoved();
  EXPECT_TRUE(ui.buttons.at(control_id::kZoom));
  EXPECT_TRUE(ui.notes.at(control_id::kZoom).isEmpty());
  EXPECT_THAT(ui.layouts, ElementsAre(true, false));
}

TEST(PageControllerTest, FirstRunHasAZeroPlacementAndTheNormalSize) {
  PageWorld world;
  world.settings.WriteProfileBinary("Tessavo", "WP", std::vector<std::uint8_t>(43, 7));
  RecordingUi ui;
  auto page = world.MakePage(ui);
  EXPECT_FALSE(page->Zoomed());
  EXPECT_EQ(page->Placement(), WindowPlacement());
  EXPECT_FALSE(page->Placement().Valid());
}

TEST(PageControllerTest, SettingSendsTheColourModeOnlyWhenOkChangedIt) {
  struct Case {
    int before;
    std::optional<int> written; // what the dialog stores
    bool ok;
    std::vector<std::uint32_t> sent;
  };
  const Case cases[] = {
      {1, 0, true, {3}},  // colour to grey
      {0, 1, true, {4}},  // grey to colour
      {1, 1, true, {}},   // unchanged
      {1, 0, false, {}},  // cancelled (the store would not change; the page does not look)
      {0, 5, true, {3}},  // any value but 1 is grey
  };
  for (const Case& c : cases) {
    PageWorld world;
    world.settings.WriteProfileInt("Tessavo", "OCRScanColor", c.before);
    RecordingUi ui;
    auto page = world.MakePage(ui);
    page->OnInitDialog();
    const std::size_t already = world.SetDataValues().size();
    ui.settingsDialog = [&] {
      if (c.written) world.settings.WriteProfileInt("Tessavo", "OCRScanColor", *c.written);
      return c.ok;
    };
    page->OnSetting();
    const auto values = world.SetDataValues();
    EXPECT_EQ(std::vector<std::uint32_t>(values.begin() + static_cast<std::ptrdiff_t>(already),
                                         values.end()),
              c.sent)
        << c.before << " ok " << c.ok;
  }
}

TEST(PageControllerTest, TitleStripCommands) {
  PageWorld world;
  RecordingUi ui;
  auto page = world.MakePage(ui, QStringLiteral("/opt/guide.pdf"));
  page->OnHelp();
  page->OnMinimize();
  page->OnExit();
  EXPECT_EQ(ui.opened, QStringList{"/opt/guide.pdf"});
  EXPECT_EQ(ui.minimized, 1);
  EXPECT_THAT(ui.ended, ElementsAre(1));

  // Help opens the guide of the interface language in use, when it is installed.
  const std::filesystem::path guides = world.work / "guides";
  for (const char* language : {"en", "de"})
    test::WriteFile(guides / ("quick_start_guide_" + std::string(language) + ".pdf"), "%PDF");
  RecordingUi german;
  auto translated = world.MakePage(german, Q(guides / "quick_start_guide_en.pdf"));
  world.settings.WriteProfileInt("Tessavo", "Language", lang::kGerman);
  translated->OnHelp();
  world.settings.WriteProfileInt("Tessavo", "Language", lang::kJapanese);
  translated->OnHelp();
  EXPECT_EQ(german.opened, (QStringList{Q(guides / "quick_start_guide_de.pdf"),
                                        Q(guides / "quick_start_guide_en.pdf")}));

  RecordingUi noGuide;
  auto other = world.MakePage(noGuide);
  other->OnHelp();
  EXPECT_TRUE(noGuide.opened.isEmpty());
}

TEST(PageControllerTest, ThePageIsRedrawnOnEveryChangeOfThePicture) {
  PageWorld world;
  RecordingUi ui;
  auto page = world.MakePage(ui);
  const std::filesystem::path picture = world.work / "page.bmp";
  QImage white(40, 30, QImage::Format_RGB888);
  white.fill(Qt::white);
  ASSERT_TRUE(white.save(Q(picture)));
  ASSERT_TRUE(page->Scanner()->LoadPicture(picture.string()));
  EXPECT_EQ(ui.repaints, 1);
  page->Scanner()->RotateRight();
  EXPECT_EQ(ui.repaints, 2);
}

} // namespace
} // namespace tessavo
