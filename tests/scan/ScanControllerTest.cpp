// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/CScanner_FreeImage.h"

#include "tests/scan/ScanFixture.h"
#include "tests/support/HeldLinkRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessavo::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// One combination of colour mode and windowed blocks; name becomes the suffix of the test's name.
struct WholeScan {
  const char* name;
  bool colour;
  bool window;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WholeScan. Failure messages then show the name instead of raw bytes.
void PrintTo(const WholeScan& scan, std::ostream* out) {
  *out << scan.name;
}

class WholeScanTest : public ScanFixture, public ::testing::WithParamInterface<WholeScan> {};

// The page grows block by block as the scanner sends them and ends as the picture scanned.
TEST_P(WholeScanTest, PageComesBackPixelForPixel) {
  const WholeScan scan = GetParam();
  auto& device = AddScanner();
  auto& scanner = MakeController();
  ASSERT_EQ(scanner.Slot(), 5);
  EXPECT_TRUE(scanner.NewFirmware());
  ASSERT_TRUE(scan.colour ? scanner.SetColorMode() : scanner.SetGrayMode());
  const auto picture = PatternPicture(37, 150);
  scansim::ScanOptions options;
  options.linesPerBlock = 16;
  options.window = scan.window;
  device.StartScan(picture, options);
  ASSERT_TRUE(scanner.StartScan());
  EXPECT_EQ(scanner.State(), ScanState::Scanning);
  EXPECT_EQ(timer->Period(), std::chrono::milliseconds(10));
  traces.Clear();

  RunPoll();
  EXPECT_TRUE(scanner.Done());
  EXPECT_TRUE(PageShows(picture, scan.colour));
  EXPECT_EQ(page.changes, 10); // one per block: 150 lines in blocks of 16
  EXPECT_EQ(scanner.PageWidth(), 37);
  EXPECT_EQ(scanner.LengthHint(), 5000);
  EXPECT_EQ(scanner.BufferBytes(), 37 * 150 * (scan.colour ? 3 : 1));
  EXPECT_EQ(scanner.XScale(), 1.0f);
  EXPECT_EQ(scanner.YScale(), 1.0f);
  EXPECT_EQ(FreeImage_GetDotsPerMeterX(page::BitmapOf(scanner.Page())), 11811u);
  EXPECT_EQ(FreeImage_GetDotsPerMeterY(page::BitmapOf(scanner.Page())), 11811u);
  EXPECT_THAT(traces.Lines(), IsEmpty());
  EXPECT_FALSE(scanner.LinesLost());
}

INSTANTIATE_TEST_SUITE_P(Scans, WholeScanTest,
                         ::testing::Values(WholeScan{"Colour", true, false},
                                           WholeScan{"Grey", false, false},
                                           WholeScan{"ColourWindowed", true, true},
                                           WholeScan{"GreyWindowed", false, true}),
                         [](const ::testing::TestParamInfo<WholeScan>& scan) {
                           // GoogleTest requires these names to be unique and to hold only
                           // letters, digits and underscores.
                           return std::string(scan.param.name);
                         });

using ScanControllerTest = ScanFixture;

// Older firmware gives a vertical scale of 2. Saving applies it to the page in memory as well as
// to the file: 30 lines become 60 and the scale drops to 1, so the factor is not left over for a
// second use.
TEST_F(ScanControllerTest, OlderFirmwarePageIsSavedTwiceAsTall) {
  auto& device = AddScanner(kOlderFirmware);
  auto& scanner = MakeController();
  EXPECT_FALSE(scanner.NewFirmware());
  const auto picture = PatternPicture(20, 30);
  device.StartScan(picture);
  ASSERT_TRUE(scanner.StartScan());
  RunPoll();
  // The page keeps the scanner's geometry until it is edited or saved.
  EXPECT_TRUE(PageShows(picture, true));
  EXPECT_EQ(scanner.XScale(), 1.0f);
  EXPECT_EQ(scanner.YScale(), 2.0f);

  TempDir dir;
  const std::string path = (dir / "page.jpg").string();
  ASSERT_TRUE(scanner.SaveJpg(path));
  FIBITMAP* saved = FreeImage_Load(FIF_JPEG, path.c_str(), 0);
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(saved), 20u);
  EXPECT_EQ(FreeImage_GetHeight(saved), 60u);
  FreeImage_Unload(saved);
  EXPECT_EQ(scanner.Height(), 60);
  EXPECT_EQ(scanner.YScale(), 1.0f);
}

// The owner hears which rows a block added, so that a preview takes in only those; whatever else
// changed the page since the last block (a new scan, an edit) says "anything may have changed".
TEST_F(ScanControllerTest, EachBlockTellsTheRowsItAddedUnlessThePageChangedOtherwise) {
  AddScanner().StartScan(PatternPicture(37, 150), InBlocksOf(16));
  auto& scanner = MakeController();
  ASSERT_TRUE(scanner.StartScan());
  ASSERT_EQ(scanner.FetchDataBlock(), 1);
  ASSERT_EQ(scanner.FetchDataBlock(), 1);
  scanner.MirrorPage();
  ASSERT_EQ(scanner.FetchDataBlock(), 1); // the mirror is gone: the page is made anew
  ASSERT_EQ(scanner.FetchDataBlock(), 1);
  EXPECT_THAT(page.rowsAdded, ElementsAre(0, 16, 0, 0, 16));

  RunPoll();
  ASSERT_TRUE(scanner.Done());
  EXPECT_EQ(page.rowsAdded.back(), 150 - 9 * 16);
}

TEST_F(ScanControllerTest, OverspeedIsTracedAndTheBlockKept) {
  auto& device = AddScanner();
  auto& scanner = MakeController();
  const auto picture = PatternPicture(12, 40);
  scansim::ScanOptions options;
  options.linesPerBlock = 10;
  // The 40 lines make four blocks. Two of them report overspeed, which has to give exactly two
  // traces and cost no lines.
  options.overspeedBlocks = {1, 3};
  device.StartScan(picture, options);
  scanner.StartScan();
  RunPoll();
  EXPECT_EQ(traces.Count("Get Data:Overspeed\r\n"), 2u);
  EXPECT_TRUE(PageShows(picture, true));
}

// The hint follows the size of the first block: 6000 lines give 150000, while the 16-line blocks
// of the whole-scan test end with 5000. A width of 3 keeps the picture small, and one direct fetch
// is enough, without the timer.
TEST_F(ScanControllerTest, FirstBlockOf6000LinesSetsALengthHintOf150000) {
  auto& device = AddScanner();
  auto& scanner = MakeController();
  scanner.SetGrayMode();
  scansim::ScanOptions options;
  options.linesPerBlock = 6000;
  device.StartScan(PatternPicture(3, 6000), options);
  scanner.StartScan();
  EXPECT_EQ(scanner.FetchDataBlock(), 1);
  EXPECT_EQ(scanner.LengthHint(), 150000);
}

// The end of a scan stops the fetching, even when the scanner announces more.
TEST_F(ScanControllerTest, NoBlockIsFetchedAfterTheScanEnded) {
  auto& device = AddScanner();
  auto& scanner = MakeController();
  const auto picture = PatternPicture(10, 20);
  device.StartScan(picture);
  scanner.StartScan();
  RunPoll();
  ASSERT_TRUE(scanner.Done());
  const int changes = page.changes;
  // A second picture waits in the device, so a controller that still polled for data would find
  // some. Requests are cleared afterwards, which leaves only what the 20 ticks send.
  device.StartScan(PatternPicture(10, 20, 9));
  device.ClearRequests();
  for (int i = 0; i < 20; ++i) timer->Fire();
  EXPECT_THAT(device.RequestNames(), IsEmpty());
  EXPECT_EQ(page.changes, changes);
  EXPECT_TRUE(PageShows(picture, true));
  EXPECT_TRUE(timer->IsRunning()); // the poll runs on until the next scan starts
}

// With the link on a thread of its own (the window's), every answer comes back later, in order:
// what was asked before the scanner was found still goes to the scanner found, a poll tick
// whose answers are out asks nothing more, the page grows only as answers come, and answers
// reaching a controller that is gone do nothing.
TEST_F(ScanControllerTest, AnswersComingLaterKeepTheOrderAndNothingPilesUp) {
  auto& device = AddScanner(kNewerFirmware);
  HeldLinkRunner runner;
  auto& scanner = MakeController(PageAssembly::Incremental, &runner);
  EXPECT_EQ(scanner.Slot(), 0); // the detection is out
  scanner.RequestColorMode(false);
  scanner.RequestDpiLow();
  EXPECT_EQ(runner.Held(), 3u);
  runner.AnswerAll();
  EXPECT_EQ(scanner.Slot(), 5);
  EXPECT_TRUE(scanner.NewFirmware());
  // The low resolution of the firmware found, though asked for before it was found.
  EXPECT_EQ(device.SetDataValues(), (std::vector<std::uint32_t>{3, 10}));

  const auto picture = PatternPicture(23, 90);
  scansim::ScanOptions options;
  options.linesPerBlock = 16;
  device.StartScan(picture, options);
  ASSERT_TRUE(scanner.StartScan());
  for (int i = 0; i < 5; ++i) timer->Fire();
  EXPECT_EQ(runner.Held(), 1u);
  EXPECT_EQ(page.changes, 0);
  runner.AnswerAll();
  EXPECT_EQ(page.changes, 1);
  for (int i = 0; i < 1000 && !scanner.Done(); ++i) {
    timer->Fire();
    runner.AnswerAll();
  }
  EXPECT_TRUE(scanner.Done());
  EXPECT_TRUE(PageShows(picture, false));
  EXPECT_EQ(page.changes, 6); // 90 lines in blocks of 16

  bool answered = false;
  scanner.RequestStatus([&](std::optional<std::uint32_t>) { answered = true; });
  controller.reset();
  runner.AnswerAll();
  EXPECT_FALSE(answered);
}

TEST_F(ScanControllerTest, StartScanDiscardsThePageSoFar) {
  auto& device = AddScanner();
  auto& scanner = MakeController();
  scansim::ScanOptions options;
  options.linesPerBlock = 8;
  device.StartScan(PatternPicture(10, 40), options);
  scanner.StartScan();
  timer->Fire();
  timer->Fire();
  ASSERT_EQ(scanner.Height(), 16);
  const auto second = PatternPicture(7, 9, 2);
  device.StartScan(second, options);
  ASSERT_TRUE(scanner.StartScan());
  EXPECT_EQ(scanner.Bits(), nullptr);
  EXPECT_EQ(scanner.Height(), 0);
  EXPECT_EQ(scanner.PageWidth(), 0);
  EXPECT_EQ(scanner.BufferBytes(), 0);
  RunPoll();
  EXPECT_TRUE(PageShows(second, true));
  EXPECT_EQ(timer->Starts(), 2);
  EXPECT_THAT(page.rowsAdded, ElementsAre(0, 8, 0, 1)); // the new scan's first block is new

  // Without a scanner nothing starts, and the page is gone all the same: no pointer into it stays.
  scanner.SetSlot(0);
  EXPECT_FALSE(scanner.StartScan());
  EXPECT_EQ(page::BitmapOf(scanner.Page()), nullptr);
  EXPECT_EQ(scanner.Bits(), nullptr);
  EXPECT_EQ(scanner.Height(), 0);
}

TEST_F(ScanControllerTest, WithoutScannerNothingStartsAndNothingIsSent) {
  auto& scanner = MakeController();
  EXPECT_EQ(scanner.Slot(), 0);
  traces.Clear();
  // Standard output is captured because successful commands may print there; here nothing may be
  // printed, as nothing is sent.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(scanner.StartScan());
  EXPECT_FALSE(scanner.SendScanStop());
  EXPECT_FALSE(scanner.SetGrayMode());
  EXPECT_FALSE(scanner.SetColorMode());
  EXPECT_FALSE(scanner.SetDpiLow());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_THAT(traces.Lines(), ElementsAre("ds: Failed - could not connect to scanner\r\n",
                                          "ds: send Scan Stop Command failed\r\n",
                                          "ds: send Gray Mode Command failed\r\n",
                                          "ds: send Color Mode Command failed\r\n",
                                          "ds: send DPI Low Command failed\r\n"));
  EXPECT_FALSE(timer->IsRunning());
  // FetchDataBlock returns 1 for a block added, 0 when nothing is ready and -1 on failure; a
  // missing scanner counts as failure.
  EXPECT_EQ(scanner.FetchDataBlock(), -1);
  EXPECT_EQ(traces.Count("Get Data Failed!\r\n"), 1u);
}

TEST_F(ScanControllerTest, ControlCommandsSendTheirValuesAndTraceWhatTheySent) {
  struct Case {
    const char* firmware;
    std::vector<std::uint32_t> values;
  };
  const Case cases[] = {
      {kNewerFirmware, {1, 3, 4, 10}},
      {"2014/05/20", {1, 3, 4, 10}},
      {kOlderFirmware, {1, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    auto& device = AddScanner(c.firmware);
    auto& scanner = MakeController();
    traces.Clear();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(scanner.SendScanStop());
    EXPECT_TRUE(scanner.SetGrayMode());
    EXPECT_TRUE(scanner.SetColorMode());
    EXPECT_TRUE(scanner.SetDpiLow());
    // Only the trace says what was sent: a window's or a tool's output stays as it is.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(device.SetDataValues(), c.values) << c.firmware;
    const auto sent = [](std::uint32_t value) {
      return "NvUSB_VenderCmd_SetData:hDevice=5, iCmd=0, pData=" + std::to_string(value) +
             ", nBytes=4\r\n";
    };
    EXPECT_THAT(traces.Lines(),
                ElementsAre(sent(c.values[0]), "ds: send Scan Stop Command done\r\n",
                            sent(c.values[1]), "ds: send Gray Mode Command done\r\n",
                            sent(c.values[2]), "ds: send Color Mode Command done\r\n",
                            sent(c.values[3]), "ds: send DPI Low Command done\r\n"))
        << c.firmware;
    // The stop starts the poll in state Stopping.
    EXPECT_EQ(scanner.State(), ScanState::Stopping);
    EXPECT_TRUE(timer->IsRunning());
  }
}

TEST_F(ScanControllerTest, FailedSetDataIsTracedAndChangesNothing) {
  AddScanner();
  auto& scanner = MakeController();
  drives.tamper = [](const scanner::CommandBlock& block, std::uint8_t*, std::uint32_t,
                     bool completed) {
    // Bytes 10 and 11 of the command block tell the class and the command. Set-data commands are
    // reported as failed, and the others keep their own result.
    return completed && !(block[10] == scanner::kDataClass && block[11] == scanner::kSetData);
  };
  traces.Clear();
  EXPECT_FALSE(scanner.SendScanStop());
  EXPECT_EQ(traces.Count("ds: send Scan Stop Command failed\r\n"), 1u);
  // The state changes and the poll starts only once the stop command has succeeded; otherwise the
  // controller would wait for a stop the scanner was never told of.
  EXPECT_EQ(scanner.State(), ScanState::Idle);
  EXPECT_FALSE(timer->IsRunning());
}

TEST_F(ScanControllerTest, FirmwareDateDecidesTheHeaderLayout) {
  const struct {
    const char* firmware;
    // 2014/05/20 is the first date that counts as newer, with the day before it as the other side
    // of the limit. 2015/01/01 has a smaller month and day but a later year, so comparing the
    // fields independently would get it wrong.
    bool newer;
  } cases[] = {{"2014/05/20", true}, {"2014/05/19", false}, {"2015/01/01", true}};
  for (const auto& c : cases) {
    AddScanner(c.firmware);
    auto& scanner = MakeController();
    EXPECT_EQ(scanner.NewFirmware(), c.newer) << c.firmware;
    std::string text;
    ASSERT_TRUE(scanner.ReadFirmwareDate(text));
    EXPECT_EQ(text, c.firmware);
  }
}

TEST_F(ScanControllerTest, FailedFirmwareReadLeavesTheFlagAsItWas) {
  AddScanner(kNewerFirmware);
  auto& scanner = MakeController();
  ASSERT_TRUE(scanner.NewFirmware());
  // Fails just the firmware date request, so detection still finds the scanner in slot 5 while the
  // date stays unreadable.
  drives.tamper = [](const scanner::CommandBlock& block, std::uint8_t*, std::uint32_t,
                     bool completed) { return completed && !IsGetData(block, 2, 3); };
  scanner.DetectScanner();
  EXPECT_EQ(scanner.Slot(), 5);
  // A preset text shows that a failed read leaves the caller's string alone.
  std::string text = "unchanged";
  EXPECT_FALSE(scanner.ReadFirmwareDate(text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_TRUE(scanner.NewFirmware());
  // Only a reset forgets it, and then the failed read leaves it cleared.
  scanner.ResetScanner();
  EXPECT_FALSE(scanner.NewFirmware());
}

TEST_F(ScanControllerTest, DetectionFindsNoScannerBehindOtherDrives) {
  // A removable disk alone must not be taken for a scanner. Once one is added, the same controller
  // finds it by detecting again, without being rebuilt.
  sim.AddDisk('C', scanner::DriveType::Removable);
  auto& scanner = MakeController();
  EXPECT_EQ(scanner.Slot(), 0);
  AddScanner();
  scanner.DetectScanner();
  EXPECT_EQ(scanner.Slot(), 5);
}

// Status requests that fail while no block makes a page: the stop goes out on the first tick
// whose idle count reached 200, and the poll then waits for the scanner to become idle.
TEST_F(ScanControllerTest, FailingStatusRequestsStopTheScanAfter200IdleTicks) {
  auto& device = AddScanner();
  auto& scanner = MakeController();
  // The hook captures this by reference, so the test can let the requests succeed again later
  // without replacing the hook.
  bool statusFails = true;
  drives.tamper = [&statusFails](const scanner::CommandBlock& block, std::uint8_t*, std::uint32_t,
                                 bool completed) {
    return completed && !(statusFails && IsGetData(block, 1, 0));
  };
  ASSERT_TRUE(scanner.StartScan());
  // Fires 199 times, one short of the limit, to pin down that the stop goes out on tick 200 and
  // not before.
  for (int tick = 1; tick < 200; ++tick) timer->Fire();
  EXPECT_EQ(scanner.IdleTicks(), 199);
  EXPECT_EQ(scanner.State(), ScanState::Scanning);
  EXPECT_THAT(device.SetDataValues(), IsEmpty());
  timer->Fire();
  EXPECT_THAT(device.SetDataValues(), ElementsAre(1u));
  EXPECT_EQ(scanner.State(), ScanState::Stopping);
  // Sending the stop does not finish the scan. Done turns true only after a later tick has seen
  // the scanner idle, and the state stays Stopping even then.
  EXPECT_FALSE(scanner.Done());
  statusFails = false;
  timer->Fire();
  EXPECT_TRUE(scanner.Done());
  EXPECT_EQ(scanner.State(), ScanState::Stopping);
}

// Status 2 ends a scan; while stopping, only 0 counts as idle.
TEST_F(ScanControllerTest, StatusOtherThanOneEndsAScanButOnlyZeroEndsAStop) {
  auto& device = AddScanner();
  auto& scanner = MakeController();
  std::uint8_t status = 2;
  drives.tamper = [&status](const scanner::CommandBlock& block, std::uint8_t* data,
                            std::uint32_t length, bool completed) {
    // Overwrites the first byte of the four-byte status reply. The variable is read on each
    // request, so changing it later changes what the next tick sees.
    if (completed && IsGetData(block, 2, 0) && length == 4) data[0] = status;
    return completed;
  };
  device.StartScan(PatternPicture(8, 100));
  scanner.StartScan();
  timer->Fire();
  EXPECT_TRUE(scanner.Done());
  // The tick that sees status 2 still adds its block, so the page ends with 64 of the 100 lines.
  EXPECT_EQ(scanner.Height(), 64);

  scanner.StartScan();
  ASSERT_TRUE(scanner.SendScanStop());
  timer->Fire();
  // Status is still 2, which ended the scan above but does not end a stop. The earlier scan's Done
  // must not carry over either.
  EXPECT_FALSE(scanner.Done());
  status = 0;
  timer->Fire();
  EXPECT_TRUE(scanner.Done());
}

TEST_F(ScanControllerTest, DestructionReleasesEverythingInOrder) {
  auto& device = AddScanner();
  auto& scanner = MakeController();
  device.StartScan(PatternPicture(10, 10));
  scanner.StartScan();
  RunPoll();
  EXPECT_EQ(CScanner_FreeImage::Registered(), &scanner);
  traces.Clear();
  controller.reset();
  // ElementsAre demands these four lines in this order and no others, so a skipped, repeated or
  // reordered destruction step fails the test.
  EXPECT_THAT(traces.Lines(),
              ElementsAre("~CScanner_FreeImage\r\n", "~CScanner_FreeImage 2\r\n",
                          "~CScanner_FreeImage 3\r\n", "~CScanner_FreeImage 4\r\n"));
  // The registered pointer has to be cleared as well, or it would point to a destroyed controller.
  EXPECT_EQ(CScanner_FreeImage::Registered(), nullptr);
}

// Faults in a block's header are traced and refused without touching the page built so far.
TEST_F(ScanControllerTest, FaultyHeadersAreRefusedAndThePageKept) {
  struct Case {
    const char* name;
    std::function<void(scansim::BlockHeader&)> edit;
    const char* trace;
  };
  const Case cases[] = {
      {"window after the lines",
       [](auto& h) {
         h.window = 1, h.firstColumn = 1, h.lastColumn = h.width, h.firstLine = h.lines,
         h.lastLine = h.lines + 1;
       },
       "Get Data:Window outside block (columns 1..9 of 9, lines 4..5 of 4)\r\n"},
      {"window after the columns",
       [](auto& h) {
         h.window = 1, h.firstColumn = h.width + 1, h.lastColumn = h.width + 2, h.firstLine = 0,
         h.lastLine = 0;
       },
       "Get Data:Window outside block (columns 10..11 of 9, lines 0..0 of 4)\r\n"},
      {"first line after last",
       [](auto& h) {
         h.window = 1, h.firstColumn = 1, h.lastColumn = 2, h.firstLine = 3, h.lastLine = 2;
       },
       "Get Data:Window outside block (columns 1..2 of 9, lines 3..2 of 4)\r\n"},
      {"narrower than the page", [](auto& h) { h.width = 8; },
       "Get Data:Block narrower than page (8 columns from 0, page width 9)\r\n"},
      {"unknown colour", [](auto& h) { h.colour = 2; }, "Get Data:Unknown color = 2\r\n"},
      {"byte count beyond 32 bits", [](auto& h) { h.width = 0x10000, h.lines = 0x10000; },
       "Get Data:Block too large (65536 x 65536 x 3)\r\n"},
      {"memory beyond the device's", [](auto& h) { h.address = 0xFFFFFFF0u; }, nullptr},
  };
  for (const auto& c : cases) {
    auto& device = AddScanner();
    auto& scanner = MakeController();
    const auto picture = PatternPicture(9, 12);
    scansim::ScanOptions options;
    options.linesPerBlock = 4;
    options.editHeader = [&c](scansim::BlockHeader& header, int block) {
      if (block == 1) c.edit(header);
    };
    device.StartScan(picture, options);
    scanner.StartScan();
    ASSERT_EQ(scanner.FetchDataBlock(), 1) << c.name;
    EXPECT_FALSE(scanner.LinesLost()) << c.name;
    const auto before = PageRow(0);
    const int changes = page.changes;
    traces.Clear();
    EXPECT_EQ(scanner.FetchDataBlock(), -1) << c.name;
    // The scanner has moved on: the page misses that block's lines for good.
    EXPECT_TRUE(scanner.LinesLost()) << c.name;
    if (c.trace != nullptr) {
      EXPECT_THAT(traces.Lines(), ElementsAre(c.trace)) << c.name;
    }
    EXPECT_EQ(scanner.Height(), 4) << c.name;
    EXPECT_EQ(scanner.Width(), 9) << c.name;
    EXPECT_EQ(scanner.PageWidth(), 9) << c.name;
    EXPECT_EQ(scanner.BufferBytes(), 4 * 9 * 3) << c.name;
    EXPECT_EQ(PageRow(0), before) << c.name;
    EXPECT_EQ(page.changes, changes) << c.name;
    // The blocks after it continue the page.
    EXPECT_EQ(scanner.FetchDataBlock(), 1) << c.name;
    EXPECT_EQ(scanner.Height(), 8) << c.name;
  }
}

// Firmware whose windows reach one column or line past the block (first column 0, last line N)
// still gives the page: each window is cut to its block, traced, and no block is dropped.
TEST_F(ScanControllerTest, WindowsReachingPastTheBlockAreClampedAndThePageKept) {
  auto& device = AddScanner();
  auto& scanner = MakeController();
  const auto picture = PatternPicture(9, 12);
  scansim::ScanOptions options;
  options.linesPerBlock = 4;
  options.editHeader = [](scansim::BlockHeader& h, int) {
    // Column 0 and line h.lines each lie one outside the valid ranges 1..9 and 0..3. The window
    // still overlaps the block, which is why it is cut down rather than refused.
    h.window = 1, h.firstColumn = 0, h.lastColumn = h.width, h.firstLine = 0, h.lastLine = h.lines;
  };
  device.StartScan(picture, options);
  ASSERT_TRUE(scanner.StartScan());
  traces.Clear();
  RunPoll();
  EXPECT_TRUE(PageShows(picture, true));
  EXPECT_EQ(scanner.PageWidth(), 9);
  // Twelve lines in blocks of 4 make three blocks, and each must arrive and be traced once.
  EXPECT_EQ(page.changes, 3);
  EXPECT_EQ(traces.Count("Get Data:Window clamped to block (columns 0..9 to 1..9, lines 0..4 to "
                         "0..3)\r\n"),
            3u);
}

// A faulty first block must not fix the page's geometry.
TEST_F(ScanControllerTest, RefusedFirstBlockLeavesTheGeometryOpen) {
  auto& device = AddScanner();
  auto& scanner = MakeController();
  scansim::ScanOptions options;
  options.linesPerBlock = 4;
  options.editHeader = [](scansim::BlockHeader& header, int block) {
    // First column 6 after last column 5 is an empty window, which gets the block refused.
    if (block == 0) header.window = 1, header.firstColumn = 6, header.lastColumn = 5;
  };
  device.StartScan(PatternPicture(9, 8), options);
  scanner.StartScan();
  EXPECT_EQ(scanner.FetchDataBlock(), -1);
  EXPECT_EQ(scanner.PageWidth(), 0);
  EXPECT_EQ(scanner.LengthHint(), 0);
  // The next block then acts as the first one and sets the page width to 9.
  EXPECT_EQ(scanner.FetchDataBlock(), 1);
  EXPECT_EQ(scanner.PageWidth(), 9);
}

// A block whose lines never reach the page marks the page as partial until the next scan. The
// faults strike after the device has answered: it has handed the block out and moved on.
TEST_F(ScanControllerTest, ABlockDroppedOnTheWayMarksThePageUntilTheNextScan) {
  struct Case {
    const char* name;
    std::function<bool(const scanner::CommandBlock&)> fails; // the request made to fail
    bool lost;
  };
  const Case cases[] = {
      {"memory read of the block", [](const auto& b) { return b[0] == scanner::kMemoryReadOpcode; },
       true},
      {"header request", [](const auto& b) { return IsGetData(b, scanner::kGetDataRequest, 1); },
       true},
      {"header fetch", [](const auto& b) { return IsGetData(b, scanner::kGetDataFetch, 1); }, true},
      {"status request", [](const auto& b) { return IsGetData(b, scanner::kGetDataRequest, 0); },
       false},
  };
  for (const auto& c : cases) {
    auto& device = AddScanner();
    auto& scanner = MakeController();
    scansim::ScanOptions options;
    options.linesPerBlock = 4;
    device.StartScan(PatternPicture(9, 12), options);
    ASSERT_TRUE(scanner.StartScan());
    ASSERT_EQ(scanner.FetchDataBlock(), 1) << c.name;
    drives.tamper = [&](const scanner::CommandBlock& block, std::uint8_t*, std::uint32_t,
                        bool completed) {
      if (c.fails(block)) {
        drives.tamper = nullptr; // once
        return false;
      }
      return completed;
    };
    RunPoll();
    EXPECT_EQ(scanner.Height(), c.lost ? 8 : 12) << c.name;
    EXPECT_EQ(scanner.LinesLost(), c.lost) << c.name;
    device.StartScan(PatternPicture(9, 4), options);
    ASSERT_TRUE(scanner.StartScan());
    EXPECT_FALSE(scanner.LinesLost()) << c.name;
    RunPoll();
    EXPECT_FALSE(scanner.LinesLost()) << c.name;
  }
}

TEST_F(ScanControllerTest, NoDataReadyIsNothingNew) {
  auto& device = AddScanner();
  auto& scanner = MakeController();
  scanner.StartScan();
  device.ClearRequests();
  EXPECT_EQ(scanner.FetchDataBlock(), 0);
  EXPECT_THAT(device.RequestNames(), Not(Contains(HasSubstr("read"))));
  EXPECT_EQ(page.changes, 0);
  EXPECT_FALSE(scanner.LinesLost());
}

} // namespace
} // namespace tessavo::test
