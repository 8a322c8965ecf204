// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/NvUSB.h"
#include "scanner/VirtualClock.h"
#include "scansim/ScanPicture.h"
#include "scansim/SimulatedDrives.h"
#include "tests/scansim/HostDecoder.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

namespace tessavo::scansim {
namespace {

using namespace std::chrono_literals;

// A picture whose every pixel differs from its neighbours in every channel.
ScanPicture Pattern(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
  // The next pixel's byte in the same channel is 3 further on, which adds 39 or 40 and so never
  // gives the same value after the cast.
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<std::uint8_t>(i * 13 + i / 7);
  return ScanPicture::FromColour("pattern", width, height, std::move(bgr));
}

class Scanning : public ::testing::Test {
protected:
  scanner::VirtualClock clock;
  tessavo::test::TempDir events;
  // Declared last because it is built from the clock and the folder, and so it is also destroyed
  // before them.
  SimulatedDrives drives{clock, events.Path()};
};

TEST_F(Scanning, TheHostRebuildsThePictureExactlyInEveryLayout) {
  struct Case {
    const char* firmware;
    std::uint32_t mode; // the host's last set-data value
    bool window;
    std::uint32_t linesPerBlock;
    std::uint32_t blockAddress;
  };
  // Mode 4 scans in colour and 3 in grey. Addresses ending in 1, 2 or 3 make each block read start
  // inside a word, and the window cases make ScanPage cut lines and columns away.
  const Case cases[] = {
      {"2015/01/01", 4, false, 8, 0x100000},  {"2015/01/01", 3, true, 7, 0x100001},
      {"2014/05/19", 4, true, 1, 0x100002},   {"2014/05/19", 3, false, 64, 0x100003},
      {"2014/05/20", 4, true, 100, 0x200000},
  };
  const ScanPicture picture = Pattern(23, 17);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.firmware << " mode " << c.mode << " window " << c.window
                                    << " lines " << c.linesPerBlock);
    SimulatedScannerOptions options;
    options.firmware = c.firmware;
    options.blockAddress = c.blockAddress;
    auto& device = drives.AddScanner('E', options);
    scanner::NvUSB link(drives, clock);
    ASSERT_TRUE(link.xOpenDrive('E'));
    ASSERT_TRUE(link.NvUSB_VenderCmd_SetData(0, &c.mode, 4));
    ScanOptions scan;
    scan.window = c.window;
    scan.linesPerBlock = c.linesPerBlock;
    scan.xScale = 0x18000;
    device.StartScan(picture, scan);

    test::HostPage page;
    ASSERT_TRUE(test::ScanPage(link, device.NewerHeader(), page));
    const bool colour = c.mode == 4;
    EXPECT_EQ(page.width, picture.width);
    EXPECT_EQ(page.height, picture.height);
    EXPECT_EQ(page.pixels, colour ? picture.colour : picture.grey);
    // Rounded up: 17 lines in blocks of 7 give 23 / 7 = 3 headers, and blocks of 64 or 100 lines
    // give one.
    EXPECT_EQ(page.headers.size(), (17 + c.linesPerBlock - 1) / c.linesPerBlock);
    EXPECT_EQ(page.headers[0].size(), device.NewerHeader() ? 13U : 11U);
    // Word 11 exists only in the longer header of 13 words; the older one ends at word 10.
    if (device.NewerHeader()) {
      EXPECT_EQ(page.headers[0][11], 0x18000U);
    }
    EXPECT_FALSE(device.Scanning());
  }
}

TEST_F(Scanning, StatusReadsOneWhileLinesRemainAndTheStopEndsTheScan) {
  auto& device = drives.AddScanner('E');
  scanner::NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));
  // Neither 0 nor 1, so the value checked next must have come from the scanner.
  std::uint32_t status = 7;
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(0, &status, 4));
  EXPECT_EQ(status, 0U);
  ScanOptions scan;
  scan.linesPerBlock = 4;
  device.StartScan(Pattern(5, 12), scan);
  std::vector<std::uint8_t> header(52);
  // 12 lines in blocks of 4 give three headers. The status still reads 1 before the third, and 0
  // once that one is fetched, although the block's pixels were never read.
  for (int block = 0; block < 3; ++block) {
    ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(0, &status, 4));
    EXPECT_EQ(status, 1U) << block;
    ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(1, header.data(), 52));
    EXPECT_EQ(test::WordAt(header, 0), 1U);
  }
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(0, &status, 4));
  EXPECT_EQ(status, 0U);
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(1, header.data(), 52));
  EXPECT_EQ(test::WordAt(header, 0), 0U) << "no data ready";

  device.StartScan(Pattern(5, 12), scan);
  // Set-data 0 with the value 1 ends a scan that still has all its blocks waiting.
  const std::uint32_t stop = 1;
  ASSERT_TRUE(link.NvUSB_VenderCmd_SetData(0, &stop, 4));
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(0, &status, 4));
  EXPECT_EQ(status, 0U);
  EXPECT_EQ(device.SetDataValues(), std::vector<std::uint32_t>{1});
}

TEST_F(Scanning, StatusCanBeForcedAndSingleCommandsMadeToFail) {
  auto& device = drives.AddScanner('E');
  scanner::NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));
  ScanOptions scan;
  scan.linesPerBlock = 1;
  device.StartScan(Pattern(2, 4), scan);
  device.SetStatusAnswer(2);
  device.SetGetDataFailing(0, true);
  std::uint32_t status = 0;
  EXPECT_FALSE(link.NvUSB_VenderCmd_GetData(0, &status, 4));
  std::vector<std::uint8_t> header(52);
  EXPECT_TRUE(link.NvUSB_VenderCmd_GetData(1, header.data(), 52)) << "other commands go on";
  EXPECT_EQ(test::WordAt(header, 0), 1U);
  device.SetGetDataFailing(0, false);
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(0, &status, 4));
  EXPECT_EQ(status, 2U);
  device.ClearFaults();
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(0, &status, 4));
  EXPECT_EQ(status, 1U) << "lines remain";
}

TEST_F(Scanning, OverspeedAndEditedHeadersReachTheHostAsAsked) {
  auto& device = drives.AddScanner('E');
  scanner::NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));
  ScanOptions scan;
  scan.linesPerBlock = 2;
  // Blocks count from 0, so this marks the second of three, whose status word then reads 2 instead
  // of 1.
  scan.overspeedBlocks = {1};
  scan.editHeader = [](BlockHeader& header, int block) {
    // A colour value above 1 makes ScanPage give up, which is why this test fetches the headers
    // itself.
    if (block == 2) header.colour = 2;
  };
  device.StartScan(Pattern(3, 6), scan);
  std::vector<std::uint32_t> statuses, colours;
  for (int block = 0; block < 3; ++block) {
    std::vector<std::uint8_t> header(52);
    ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(1, header.data(), 52));
    statuses.push_back(test::WordAt(header, 0));
    colours.push_back(test::WordAt(header, 1));
  }
  EXPECT_EQ(statuses, (std::vector<std::uint32_t>{1, 2, 1}));
  EXPECT_EQ(colours, (std::vector<std::uint32_t>{1, 1, 2}));
}

TEST_F(Scanning, ScheduledScansBeginAfterTheDelayFollowingTheFirstStatusQuery) {
  auto& device = drives.AddScanner('E');
  std::vector<std::string> lines;
  device.SetEventSink([&](const std::string& line) { lines.push_back(line); });
  ScanOptions scan;
  scan.linesPerBlock = 100;
  // The delay applies before each picture, and the second one counts from the end of the first
  // scan. With 100 lines per block each picture is a single block, so one header fetch ends its
  // scan.
  device.ScheduleScans({Pattern(4, 4), Pattern(2, 2)}, 5000ms, false, scan);
  scanner::NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));
  clock.Advance(50000ms); // nothing happens before the host asks
  EXPECT_EQ(device.ScansStarted(), 0);

  // The command is checked with EXPECT because ASSERT cannot be used in a function that returns a
  // value. The 9 shows up if the reply was never stored.
  const auto status = [&] {
    std::uint32_t value = 9;
    EXPECT_TRUE(link.NvUSB_VenderCmd_GetData(0, &value, 4));
    return value;
  };
  EXPECT_EQ(status(), 0U);
  // About 4610 ms after the first query the scan has not begun; the next command and the 500 ms
  // below bring it to some 5220 ms, past the delay.
  clock.Advance(4500ms); // each command also takes some 110 ms of finish polls
  EXPECT_EQ(status(), 0U);
  clock.Advance(500ms);
  EXPECT_EQ(status(), 1U);
  std::vector<std::uint8_t> header(52);
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(1, header.data(), 52));
  EXPECT_EQ(status(), 0U);
  clock.Advance(5000ms);
  EXPECT_EQ(status(), 1U);
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(1, header.data(), 52));
  clock.Advance(20000ms);
  EXPECT_EQ(status(), 0U) << "no loop";
  EXPECT_EQ(device.ScansStarted(), 2);
  // A start and a done line for each of the two scans.
  EXPECT_EQ(lines.size(), 4U);
  EXPECT_EQ(lines.front(), "scan 1: pattern, 4x4 colour, 1 blocks of 100 lines");
  EXPECT_EQ(lines.back(), "scan 2: done after 1 blocks");
}

// In-process, the timed faults run on the test's clock: a silent scanner costs each request its
// time-out, an unplugged one leaves the drive list, and both come back when their time is over.
TEST_F(Scanning, SilenceAndUnpluggingLastTheirTimeOnTheClock) {
  auto& device = drives.AddScanner('E');
  scanner::NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));
  ScanOptions scan;
  scan.linesPerBlock = 4;
  device.StartScan(Pattern(5, 40), scan);
  device.SetStallAfter(1, 20s);
  device.SetVanish(2, 5s);
  std::array<std::uint8_t, 52> header{};
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(1, header.data(), 52)); // block 1
  const auto silentFrom = clock.Now();
  EXPECT_FALSE(link.NvUSB_VenderCmd_GetData(1, header.data(), 52));
  EXPECT_GE(clock.Now() - silentFrom, 15s) << "a request's whole time-out";
  clock.Advance(20s);
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(1, header.data(), 52)); // block 2
  EXPECT_EQ(drives.DriveLetters(), std::vector<char>{'E'});
  EXPECT_FALSE(link.NvUSB_VenderCmd_GetData(1, header.data(), 52)) << "unplugged";
  EXPECT_TRUE(drives.DriveLetters().empty());
  EXPECT_EQ(drives.GetDriveType('E'), scanner::DriveType::NoDrive);
  EXPECT_FALSE(device.Scanning()) << "the scan ends with the power";
  clock.Advance(5s);
  EXPECT_EQ(drives.DriveLetters(), std::vector<char>{'E'});
  ASSERT_TRUE(link.xOpenDrive('E'));
}

TEST_F(Scanning, ReadsBeyondTheDeviceMemoryFail) {
  auto& device = drives.AddScanner('E');
  device.WriteMemory(0x1000, std::vector<std::uint8_t>(16, 1));
  scanner::NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));
  std::vector<std::uint8_t> buffer(64);
  EXPECT_TRUE(link.xReadDeviceMemory(0x1000, 16, buffer.data()));
  EXPECT_FALSE(link.xReadDeviceMemory(0x1000, 64, buffer.data()));
  // The end of this range is 2^32, which becomes 0 in 32 bits; a bounds check on the wrapped sum
  // would let the read through.
  EXPECT_FALSE(link.xReadDeviceMemory(0xFFFFFFF0, 16, buffer.data()));
}

TEST(ScanPicture, LoadsPictureFilesTopDownAndRefusesOthers) {
  tessavo::test::TempDir dir;
  // A 2x2 picture: top row red, green; bottom row blue, white.
  FIBITMAP* bitmap = FreeImage_Allocate(2, 2, 24);
  const auto set = [&](unsigned x, unsigned y, BYTE r, BYTE g, BYTE b) {
    // RGBQUAD is filled in the order blue, green, red, the reverse of the parameters.
    RGBQUAD colour{b, g, r, 0};
    FreeImage_SetPixelColor(bitmap, x, 1 - y, &colour); // FreeImage counts rows from the bottom
  };
  set(0, 0, 255, 0, 0);
  set(1, 0, 0, 255, 0);
  set(0, 1, 0, 0, 255);
  set(1, 1, 255, 255, 255);
  const std::string path = (dir / "page.png").string();
  ASSERT_TRUE(FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0));
  FreeImage_Unload(bitmap);

  std::string error;
  const auto picture = ScanPicture::Load(path, error);
  ASSERT_TRUE(picture.has_value()) << error;
  EXPECT_EQ(picture->name, "page.png");
  EXPECT_EQ(picture->colour,
            (std::vector<std::uint8_t>{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255}));
  // Grey follows the usual weights 0.299, 0.587 and 0.114, rounded: pure green gives 0.587 * 255 =
  // 149.7, so 150.
  EXPECT_EQ(picture->grey, (std::vector<std::uint8_t>{76, 150, 29, 255}));

  tessavo::test::WriteFile(dir / "notes.png", "not a picture");
  EXPECT_FALSE(ScanPicture::Load((dir / "notes.png").string(), error).has_value());
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ScanPicture::Load((dir / "missing.png").string(), error).has_value());
}

} // namespace
} // namespace tessavo::scansim
