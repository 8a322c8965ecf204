// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ScanTool.h"

#include "base/SettingsStore.h"
#include "scanner/VirtualClock.h"
#include "scansim/HandPass.h"
#include "scansim/SimulatedDrives.h"
#include "tests/support/FifoReader.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <system_error>

#include <spawn.h>
#include <sys/wait.h>

namespace tessavo::tools {
namespace {

using test::TempDir;
using ::testing::HasSubstr;

// Each byte depends on its position, so a lost, shifted or swapped row shows up in a comparison.
// The i / 7 term keeps the pattern from repeating every 256 bytes; byte 14, for example, is 14 *
// 31 + 2 = 436, stored as 180.
scansim::ScanPicture Picture(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
  return scansim::ScanPicture::FromColour("page", width, height, std::move(bgr));
}

// Fixture for runs inside this process. A test prepares a device through AddScanner, sets
// `settings` if it needs them, and calls Run; `clock` goes on from one Run to the next within a
// test, so later time checks have to allow for earlier runs.
class ScanToolTest : public ::testing::Test {
protected:
  // The drive letter is F on each call, also when a test asks for another device. Use the
  // reference returned last for the run that follows.
  scansim::SimulatedScanner& AddScanner(const char* firmware = "2015/01/01") {
    scansim::SimulatedScannerOptions options;
    options.firmware = firmware;
    return drives.AddScanner('F', options);
  }

  // Empties both streams first, so the text checked after a run comes from that run alone.
  // `settings` is read at the moment of the call and must be set before it.
  int Run(std::vector<std::string> arguments) {
    out.str("");
    err.str("");
    // GoogleTest allows one stdout capture at a time, so it has to be ended below before the next
    // Run begins; the captured text is dropped.
    testing::internal::CaptureStdout(); // the scanner commands' lines
    const int status = RunScanTool(arguments, {drives, clock, settings, out, err});
    testing::internal::GetCapturedStdout();
    return status;
  }

  std::string Output(const char* name) const { return (dir / name).string(); }

  // The written picture's rows, top-down, each width x bytes per pixel long.
  static std::vector<std::uint8_t> Pixels(const std::string& path, unsigned& width,
                                          unsigned& height, unsigned& bpp) {
    // The format is taken from the file's content. A file that cannot be loaded gives an empty
    // result and leaves the three output arguments as they were, which is why callers start them
    // at 0.
    FIBITMAP* image = FreeImage_Load(FreeImage_GetFileType(path.c_str(), 0), path.c_str(), 0);
    if (image == nullptr) return {};
    width = FreeImage_GetWidth(image);
    height = FreeImage_GetHeight(image);
    bpp = FreeImage_GetBPP(image);
    std::vector<std::uint8_t> pixels;
    for (unsigned y = 0; y < height; ++y) {
      // FreeImage keeps the bottom row first, so row y from the top is scan line height - 1 - y.
      const BYTE* line = FreeImage_GetScanLine(image, static_cast<int>(height - 1 - y));
      // Copies the pixel bytes only: FreeImage pads rows to a multiple of 4 bytes. A grey row of 9
      // pixels takes 12 bytes in memory, of which 9 are copied.
      pixels.insert(pixels.end(), line, line + width * bpp / 8);
    }
    FreeImage_Unload(image);
    return pixels;
  }

  // `clock` and `events` must stay declared before `drives`, whose initializer uses both; members
  // are also destroyed in reverse, so `drives` goes before them.
  scanner::VirtualClock clock;
  TempDir events;
  scansim::SimulatedDrives drives{clock, events.Path()};
  TempDir dir;
  // Not owned. Null stands for a machine without settings.
  const SettingsStore* settings = nullptr;
  std::ostringstream out;
  std::ostringstream err;
};

// The scan is due after 5 seconds on the virtual clock, so the last check proves that the tool
// waited for it. With 130 lines, progress is reported at 64 and again at the final count, which is
// no multiple of 64.
TEST_F(ScanToolTest, WritesTheScannedPageOnceTheUserScans) {
  auto& device = AddScanner();
  const auto picture = Picture(40, 130);
  device.ScheduleScans({picture}, std::chrono::seconds(5), false);
  EXPECT_EQ(Run({"-o", Output("page.png")}), kScanWritten);
  unsigned width = 0, height = 0, bpp = 0;
  EXPECT_EQ(Pixels(Output("page.png"), width, height, bpp), picture.colour);
  EXPECT_EQ(bpp, 24u);
  EXPECT_THAT(device.SetDataValues(), ::testing::ElementsAre(4u, 10u)); // colour, low resolution
  EXPECT_THAT(err.str(), HasSubstr("tessavo-scan: 64 lines received\n"));
  EXPECT_THAT(err.str(), HasSubstr("tessavo-scan: 130 lines received\n"));
  EXPECT_THAT(err.str(), HasSubstr("wrote " + Output("page.png") + " (40 x 130 pixels, colour"));
  EXPECT_GE(clock.Now(), std::chrono::milliseconds(5000));
}

// A page of dark bars where lines of text would be, which a hand then scans onto its desk.
scansim::ScanPicture HandScan(scansim::HandTruth* truth, std::uint32_t& pageWidth,
                              std::uint32_t& pageHeight) {
  pageWidth = 240;
  pageHeight = 300;
  std::vector<std::uint8_t> bgr(std::size_t{pageWidth} * pageHeight * 3, 245);
  for (std::uint32_t y = 30; y + 30 < pageHeight; ++y)
    for (std::uint32_t x = 25; x + 25 < pageWidth; ++x)
      if ((y - 30) % 24 < 9 && (x / 13) % 5 != 4)
        for (std::size_t c = 0; c < 3; ++c) bgr[(std::size_t{y} * pageWidth + x) * 3 + c] = 20;
  const auto page = scansim::ScanPicture::FromColour("page", pageWidth, pageHeight, std::move(bgr));
  scansim::HandOptions hand;
  hand.angleDegrees = 1.5;
  hand.deskBefore = hand.deskAfter = hand.deskBeside = 24;
  return scansim::HandPass(page, hand, truth);
}

TEST_F(ScanToolTest, AHandScanIsCleanedUnlessAskedNotTo) {
  auto& device = AddScanner();
  std::uint32_t pageWidth = 0, pageHeight = 0;
  const auto scan = HandScan(nullptr, pageWidth, pageHeight);
  device.ScheduleScans({scan, scan}, std::chrono::seconds(1), false);
  unsigned width = 0, height = 0, bpp = 0;
  EXPECT_EQ(Run({"-o", Output("clean.png")}), kScanWritten);
  Pixels(Output("clean.png"), width, height, bpp);
  EXPECT_NEAR(width, pageWidth, 3);
  EXPECT_NEAR(height, pageHeight, 3);
  EXPECT_THAT(err.str(), HasSubstr("colour, 300 dpi, cleaned)"));
  EXPECT_EQ(Run({"-o", Output("raw.png"), "--no-clean"}), kScanWritten);
  EXPECT_EQ(Pixels(Output("raw.png"), width, height, bpp), scan.colour);
  EXPECT_THAT(err.str(), HasSubstr("colour, 300 dpi)"));
}

// Without a flag, a stored 1 or no settings give colour (mode 4, 24 bits), while 0 and 2 give grey
// (mode 3, 8 bits). The last two cases pair a flag with the opposite setting, so they pass only if
// the flag wins.
TEST_F(ScanToolTest, ScanColourComesFromTheFlagElseTheSettings) {
  MemorySettingsStore store;
  const struct {
    int stored; // -1: no settings at all
    std::vector<std::string> flags;
    std::uint32_t mode;
    unsigned bpp;
  } cases[] = {
      {-1, {}, 4, 24}, {1, {}, 4, 24},           {0, {}, 3, 8},
      {2, {}, 3, 8},   {0, {"--colour"}, 4, 24}, {1, {"--grey"}, 3, 8},
  };
  for (const auto& c : cases) {
    auto& device = AddScanner();
    const auto picture = Picture(9, 20);
    // Scanned once the tool has sent the mode, in that mode.
    device.ScheduleScans({picture}, std::chrono::milliseconds(0), false);
    // The store outlives the loop and keeps the value of the case before, so each case that uses
    // it writes its own; the -1 case passes a null pointer instead.
    if (c.stored >= 0) store.WriteProfileInt(kSettingsSection, "OCRScanColor", c.stored);
    settings = c.stored >= 0 ? &store : nullptr;
    std::vector<std::string> arguments = {"-o", Output("page.bmp")};
    arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(Run(arguments), kScanWritten) << err.str();
    // The mode is the first value sent to the device.
    EXPECT_EQ(device.SetDataValues().front(), c.mode) << c.stored;
    unsigned width = 0, height = 0, bpp = 0;
    const auto pixels = Pixels(Output("page.bmp"), width, height, bpp);
    EXPECT_EQ(bpp, c.bpp) << c.stored;
    // The width of 9 gives padded rows in both formats, so this also checks that padding does not
    // slip into the pixels.
    EXPECT_EQ(pixels, c.bpp == 8 ? picture.grey : picture.colour) << c.stored;
  }
}

// With this firmware date, 24 scanned lines become 48 rows while the width stays 16. The
// upper-case extension must select JPEG as well. Pixel values are not compared, because JPEG is
// lossy.
TEST_F(ScanToolTest, OlderScannersPageIsWrittenStretched) {
  AddScanner("2014/05/19").StartScan(Picture(16, 24));
  ASSERT_EQ(Run({"-o", Output("page.JPG")}), kScanWritten);
  unsigned width = 0, height = 0, bpp = 0;
  Pixels(Output("page.JPG"), width, height, bpp);
  EXPECT_EQ(FreeImage_GetFileType(Output("page.JPG").c_str(), 0), FIF_JPEG);
  EXPECT_EQ(width, 16u);
  EXPECT_EQ(height, 48u);
}

TEST_F(ScanToolTest, AStretchFactorThatLeavesNoPageIsNamed) {
  const struct {
    std::uint32_t xScale;
    std::uint32_t yScale;
    const char* factors;
  } cases[] = {{0x10000, 0, "1 x 0"}, {0, 0x20000, "0 x 2"}};
  for (const auto& c : cases) {
    scansim::ScanOptions options;
    options.xScale = c.xScale;
    options.yScale = c.yScale;
    AddScanner().StartScan(Picture(16, 24), options);
    EXPECT_EQ(Run({"-o", Output("page.png")}), kScanNoPage);
    EXPECT_THAT(err.str(), HasSubstr("the scanner sent a stretch factor of " +
                                     std::string(c.factors) + " for the page of 16 x 24 pixels"));
    EXPECT_THAT(err.str(), ::testing::Not(HasSubstr("cannot write")));
    EXPECT_FALSE(std::filesystem::exists(dir / "page.png"));
  }
}

// Three runs in a row, each ending in a status of its own. The clock is not reset between them, so
// the upper bound of 4000 ms covers the first run and the 2.5 second wait together.
TEST_F(ScanToolTest, NoScannerNoScanAndNoPageHaveTheirOwnStatus) {
  EXPECT_EQ(Run({"-o", Output("a.png")}), kScanNoScanner);
  EXPECT_THAT(err.str(), HasSubstr("no scanner found"));

  AddScanner();
  EXPECT_EQ(Run({"-o", Output("a.png"), "--timeout", "2.5"}), kScanNotStarted);
  EXPECT_THAT(err.str(), HasSubstr("no scan started within 2.5 seconds"));
  EXPECT_GE(clock.Now(), std::chrono::milliseconds(2500));
  EXPECT_LT(clock.Now(), std::chrono::milliseconds(4000));

  // A scan that delivers no line leaves no page.
  auto& device = AddScanner();
  scansim::ScanOptions options;
  // Puts the same colour value into the header of each block, whatever its index, so that no block
  // yields a line.
  options.editHeader = [](scansim::BlockHeader& header, int) { header.colour = 7; };
  device.StartScan(Picture(4, 4), options);
  EXPECT_EQ(Run({"-o", Output("a.png")}), kScanNoPage);
  EXPECT_THAT(err.str(), HasSubstr("the scan ended without a page"));
  EXPECT_FALSE(std::filesystem::exists(Output("a.png")));
}

// A machine with no scanner whose removable disks could not be opened: sdc for lack of
// permission (a scanner without its udev rule), sdd busy; sdb is a fixed disk.
class UnopenedDrives final : public scanner::DriveSystem {
public:
  // B fails with the same error as C but is a fixed disk. Its absence from the expected text
  // therefore shows that the drive type decides what is named, not the error.
  std::vector<char> DriveLetters() override { return {'B', 'C', 'D'}; }
  scanner::DriveType GetDriveType(char letter) override {
    return letter == 'B' ? scanner::DriveType::Fixed : scanner::DriveType::Removable;
  }
  std::unique_ptr<scanner::ScsiVolume> OpenVolume(char) override { return nullptr; }
  std::unique_ptr<scanner::ServiceEvent> OpenServiceEvent(char) override { return nullptr; }
  std::string CardFolder(char) override { return {}; }
  std::optional<scanner::VolumeOpenFailure> LastOpenFailure(char letter) const override {
    switch (letter) {
    case 'B':
      return scanner::VolumeOpenFailure{"/dev/sdb", "/dev/sg1", EACCES};
    case 'C':
      return scanner::VolumeOpenFailure{"/dev/sdc", "/dev/sg2", EACCES};
    case 'D':
      return scanner::VolumeOpenFailure{"/dev/sdd", "/dev/sg3", EBUSY};
    default:
      return std::nullopt;
    }
  }
};

// Compares the whole error text, so an extra line, such as one about /dev/sdb, fails the test. The
// advice to grant access follows the permission error only, since it would not help with a busy
// device.
TEST(ScanToolDrivesTest, RemovableDrivesThatCouldNotBeOpenedAreNamedWithTheReason) {
  UnopenedDrives drives;
  scanner::VirtualClock clock;
  TempDir dir;
  std::ostringstream out;
  std::ostringstream err;
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunScanTool({"-o", (dir / "page.png").string()}, {drives, clock, nullptr, out, err}),
            kScanNoScanner);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(err.str(),
            "tessavo-scan: found a removable drive /dev/sdc but cannot open /dev/sg2: permission "
            "denied\n"
            "tessavo-scan: if it is the scanner, grant access to it once with: sudo tessavo-scan "
            "--grant-access\n"
            "tessavo-scan: found a removable drive /dev/sdd but cannot open /dev/sg3: device or "
            "resource busy\n"
            "tessavo-scan: no scanner found\n");
}

// A drive list that fails in a way nobody foresaw.
class FailingDrives final : public scanner::DriveSystem {
public:
  std::vector<char> DriveLetters() override {
    // Thrown while the drives are being listed, before any volume is opened. RunScanTool has to
    // turn it into a message and a status instead of letting it reach the caller.
    throw std::system_error(EIO, std::generic_category(), "cannot list the disks");
  }
  scanner::DriveType GetDriveType(char) override { return scanner::DriveType::NoDrive; }
  std::unique_ptr<scanner::ScsiVolume> OpenVolume(char) override { return nullptr; }
  std::unique_ptr<scanner::ServiceEvent> OpenServiceEvent(char) override { return nullptr; }
  std::string CardFolder(char) override { return {}; }
};

TEST(ScanToolDrivesTest, AnUnforeseenErrorIsToldAndEndsInItsStatus) {
  FailingDrives drives;
  scanner::VirtualClock clock;
  TempDir dir;
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(RunScanTool({"-o", (dir / "page.png").string()}, {drives, clock, nullptr, out, err}),
            kScanFailed);
  // The match ends at the colon because the system's own wording for EIO follows it.
  EXPECT_THAT(err.str(), HasSubstr("tessavo-scan: cannot list the disks: "));
  EXPECT_FALSE(std::filesystem::exists(dir / "page.png"));
}

// A scan cut short writes what came and says that it is only part of the page.
TEST_F(ScanToolTest, ScanCutShortWritesThePartialPageAndFails) {
  {
    SCOPED_TRACE("the scanner stops answering");
    auto& device = AddScanner();
    scansim::ScanOptions options;
    options.linesPerBlock = 10;
    device.StartScan(Picture(8, 100), options);
    // Pulled out after a few blocks: every request from then on fails.
    device.Unplug(device.RequestCount() + 200);
    EXPECT_EQ(Run({"-o", Output("part.png")}), kScanNoPage);
    EXPECT_THAT(err.str(), HasSubstr("the scanner stopped answering"));
    EXPECT_THAT(err.str(), HasSubstr("wrote a partial page to " + Output("part.png")));
    unsigned width = 0, height = 0, bpp = 0;
    Pixels(Output("part.png"), width, height, bpp);
    EXPECT_EQ(width, 8u);
    // The bounds leave the exact number of rows open: some of the 100 lines must have arrived, but
    // not all.
    EXPECT_GT(height, 0u);
    EXPECT_LT(height, 100u);
  }
  {
    SCOPED_TRACE("the status never leaves scanning");
    auto& device = AddScanner();
    device.StartScan(Picture(8, 30));
    // The status answer stays at scanning, so only the timeout can end this run.
    device.SetStatusAnswer(1);
    // The run in the block above has already moved the clock, so time is measured from here.
    const auto start = clock.Now();
    EXPECT_EQ(Run({"-o", Output("long.png"), "--timeout", "5"}), kScanNoPage);
    EXPECT_THAT(err.str(), HasSubstr("the scan did not end within 5 seconds"));
    EXPECT_THAT(err.str(), HasSubstr("only part of the page"));
    EXPECT_TRUE(std::filesystem::exists(Output("long.png")));
    EXPECT_GE(clock.Now() - start, std::chrono::milliseconds(5000));
    EXPECT_LT(clock.Now() - start, std::chrono::milliseconds(7000));
  }
}

// A block lost on the way leaves a gap in the middle of the page: what came is written, and the
// page is told to be partial.
TEST_F(ScanToolTest, LinesLostOnTheWayMakeAPartialPage) {
  const struct {
    const char* name;
    void (*fault)(scansim::SimulatedScanner&);
  } cases[] = {
      {"block dropped", [](scansim::SimulatedScanner& device) { device.SetDropBlock(2); }},
      {"narrow block", [](scansim::SimulatedScanner& device) { device.SetNarrowBlock(2); }},
  };
  for (const auto& c : cases) {
    auto& device = AddScanner();
    scansim::ScanOptions options;
    options.linesPerBlock = 10;
    const auto picture = Picture(8, 40);
    device.StartScan(picture, options);
    c.fault(device);
    EXPECT_EQ(Run({"-o", Output("gap.png")}), kScanNoPage) << c.name;
    EXPECT_THAT(err.str(), HasSubstr("wrote a partial page to " + Output("gap.png") +
                                     " (8 x 30 pixels, colour, 300 dpi); it is only part of the "
                                     "page: lines were lost on the way from the scanner"))
        << c.name;
    unsigned width = 0, height = 0, bpp = 0;
    const auto pixels = Pixels(Output("gap.png"), width, height, bpp);
    // Blocks 1, 3 and 4: the lines received, in order, without the second block's.
    std::vector<std::uint8_t> expected(picture.colour.begin(), picture.colour.begin() + 8 * 10 * 3);
    expected.insert(expected.end(), picture.colour.begin() + 8 * 20 * 3, picture.colour.end());
    EXPECT_EQ(pixels, expected) << c.name;
  }
}

// --timeout bounds the whole run, the scanner link's own waits included (the service lock's
// minute, a service that never finishes, requests that get no answer), each in virtual time.
TEST_F(ScanToolTest, TheTimeoutEndsTheWholeRunWhateverTheScannerDoes) {
  std::unique_ptr<scanner::ServiceEvent> heldService; // taken as another program would
  const struct {
    const char* name;
    std::function<void(scansim::SimulatedScanner&)> fault;
    const char* timeout;
    int status;
    const char* says;
  } cases[] = {
      {"another program holds the service",
       [this, &heldService](scansim::SimulatedScanner&) {
         heldService = drives.TakeServiceEvent('F');
       },
       "0", kScanNotStarted, "no scan started within 0 seconds"},
      {"the service never finishes",
       [](scansim::SimulatedScanner& device) { device.SetNeverFinish(true); }, "10",
       kScanNotStarted, "no scan started within 10 seconds"},
      {"no answer while waiting",
       [](scansim::SimulatedScanner& device) { device.SetNoAnswer(true); }, "10", kScanNotStarted,
       "no scan started within 10 seconds"},
      {"no answer in the middle of the scan",
       [](scansim::SimulatedScanner& device) {
         scansim::ScanOptions options;
         options.linesPerBlock = 10;
         device.StartScan(Picture(8, 100), options);
         device.SetStallAfter(2);
       },
       "20", kScanNoPage, "the scanner stopped answering"},
  };
  for (const auto& c : cases) {
    auto& device = AddScanner();
    c.fault(device);
    const auto start = clock.Now();
    EXPECT_EQ(Run({"-o", Output("late.png"), "--timeout", c.timeout}), c.status) << c.name;
    EXPECT_THAT(err.str(), HasSubstr(c.says)) << c.name;
    const auto limit = std::chrono::seconds(std::atoi(c.timeout));
    EXPECT_GE(clock.Now() - start, limit) << c.name;
    // The last requests may take the second after the limit to end.
    EXPECT_LE(clock.Now() - start, limit + std::chrono::seconds(1)) << c.name;
    heldService.reset();
  }
  // The page begun before the scanner fell silent is kept.
  unsigned width = 0, height = 0, bpp = 0;
  Pixels(Output("late.png"), width, height, bpp);
  EXPECT_EQ(height, 20u);
}

// The long timeout tells two endings apart: a tool that missed the loss would wait out the 60
// seconds and report that no scan started.
TEST_F(ScanToolTest, ScannerUnpluggedWhileWaitingIsNoScanner) {
  auto& device = AddScanner();
  // Found, set to its mode, then pulled out while the tool waits for the scan.
  device.Unplug(device.RequestCount() + 60);
  EXPECT_EQ(Run({"-o", Output("a.png"), "--timeout", "60"}), kScanNoScanner);
  EXPECT_THAT(err.str(), HasSubstr("the scanner went away before the scan started"));
  EXPECT_LT(clock.Now(), std::chrono::milliseconds(60000));
}

// A scan is already waiting on the device, so a missing page can only be due to the target. The
// folder is named folder.png so that its extension passes and the folder check itself is reached.
TEST_F(ScanToolTest, UnwritableTargetIsRefusedBeforeTheScan) {
  auto& device = AddScanner();
  device.StartScan(Picture(4, 4));
  EXPECT_EQ(Run({"-o", (dir / "missing" / "a.png").string()}), kScanNoPage);
  EXPECT_THAT(err.str(), HasSubstr("its folder does not exist"));
  std::filesystem::create_directory(dir / "folder.png");
  EXPECT_EQ(Run({"-o", (dir / "folder.png").string()}), kScanNoPage);
  EXPECT_THAT(err.str(), HasSubstr("it is a folder"));
}

TEST_F(ScanToolTest, AFifoTakesThePictureAndStaysAFifo) {
  auto& device = AddScanner();
  device.StartScan(Picture(8, 8));
  test::FifoReader fifo(dir / "page.png");
  EXPECT_EQ(Run({"-o", Output("page.png")}), kScanWritten) << err.str();
  EXPECT_THAT(fifo.Content(), ::testing::StartsWith("\x89PNG\r\n"));
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "page.png"));
  std::filesystem::remove(dir / "page.png");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// Covers no arguments, missing values, a format or name without a supported extension, timeouts
// that are no number, negative or too large, and an unknown flag. Usage after a mistake goes to
// the error stream; requested help goes to the output stream and counts as success.
TEST_F(ScanToolTest, UsageErrorsAndHelp) {
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"-o"},
      {"-o", "page.gif"},
      {"-o", "page"},
      {"-o", "a.png", "--timeout"},
      {"-o", "a.png", "--timeout", "soon"},
      {"-o", "a.png", "--timeout", "-1"},
      {"-o", "a.png", "--timeout", "1e9"},
      {"-o", "a.png", "--fast"},
  };
  for (const auto& arguments : wrong) {
    EXPECT_EQ(Run(arguments), kScanUsage);
    EXPECT_THAT(err.str(), HasSubstr("Usage: tessavo-scan -o FILE"));
  }
  EXPECT_EQ(Run({"--help"}), kScanWritten);
  EXPECT_THAT(out.str(), HasSubstr("Exit status: 0 written (or access granted), 2 wrong usage"));
  EXPECT_THAT(out.str(), HasSubstr("sudo tessavo-scan --grant-access\n"));
  EXPECT_EQ(err.str(), "");
}

// A program started here, ended (SIGTERM) and reaped when the object goes.
class Child {
public:
  // The arguments are taken by value because argv points into their writable buffers, which must
  // live until posix_spawn returns. The list must not be empty: argv[0] is the program's path,
  // used without a search through PATH.
  explicit Child(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Child() {
    // Needed for a child that never started: kill with -1 would signal every process this user may
    // signal, and waitpid with -1 would reap any child.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting after the signal keeps the ended process from staying behind as a zombie, and means
    // it is gone once the destructor returns.
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  // A copy would signal and reap the same process a second time.
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  // Tells that the process was created, not that it is ready to serve.
  bool Started() const { return pid_ > 0; }

private:
  pid_t pid_ = -1;
};

// The programs themselves: tessavo-scansim serves `picture`, tessavo-scan finds it through
// TESSAVO_SCANSIM and writes it to `output`, with the desktop program's settings kept in
// `configHome`. Returns tessavo-scan's exit status.
int ScanWithThePrograms(const TempDir& dir, const std::string& picture, const std::string& output,
                        const std::filesystem::path& configHome) {
  const std::string drives = (dir / "drives").string();
  // Lives until the function returns, so the simulator keeps serving during the whole scan and is
  // ended afterwards on each return path.
  Child scansim({(test::BinDir() / "tessavo-scansim").string(), "--dir", drives, "--delay", "0",
                 "--finish-after", "0", "--lines-per-block", "16", picture});
  if (!scansim.Started()) return -1;
  // The tool must not start before the simulated drive exists, or it could find no scanner. Giving
  // up returns -1, which no exit status can equal, as those run from 0 to 255.
  if (!test::WaitFor([&] { return std::filesystem::exists(dir / "drives" / "E"); })) return -1;
  // The variables are set for this one command only. Paths stand in single quotes, so they may
  // contain spaces but no single quote. Error output is kept in err.txt, which the callers print
  // when the status is wrong.
  const std::string command = "TESSAVO_SCANSIM='" + drives + "' XDG_CONFIG_HOME='" +
                              configHome.string() + "' '" +
                              (test::BinDir() / "tessavo-scan").string() + "' -o '" + output +
                              "' --timeout 30 >/dev/null 2>'" + (dir / "err.txt").string() + "'";
  return WEXITSTATUS(std::system(command.c_str()));
}

// Writes 50 x 70 pixels at 24 bits, so a row has 50 * 3 = 150 bytes. Values wrap at 256: x = 149
// and y = 69 give 952, stored as 184. Neighbouring rows differ by 3 in each byte, which makes a
// row out of place visible.
std::string WriteColourPicture(const TempDir& dir) {
  const std::string picture = (dir / "page.png").string();
  FIBITMAP* image = FreeImage_Allocate(50, 70, 24);
  for (unsigned y = 0; y < 70; ++y) {
    BYTE* line = FreeImage_GetScanLine(image, static_cast<int>(y));
    for (unsigned x = 0; x < 150; ++x) line[x] = static_cast<BYTE>(x * 5 + y * 3);
  }
  EXPECT_TRUE(FreeImage_Save(FIF_PNG, image, picture.c_str(), 0));
  FreeImage_Unload(image);
  return picture;
}

// The settings folder is never created, so the tool falls back to colour and the result can be
// compared with the source byte for byte.
TEST(ScanToolProgramTest, ScansFromTheSimulatedScannerProgram) {
  TempDir dir;
  const std::string picture = WriteColourPicture(dir);
  const std::string output = (dir / "scanned.bmp").string();
  ASSERT_EQ(ScanWithThePrograms(dir, picture, output, dir / "no-settings"), 0)
      << test::ReadFile(dir / "err.txt");
  FIBITMAP* original = FreeImage_Load(FIF_PNG, picture.c_str(), 0);
  FIBITMAP* scanned = FreeImage_Load(FIF_BMP, output.c_str(), 0);
  ASSERT_NE(scanned, nullptr);
  ASSERT_EQ(FreeImage_GetHeight(scanned), 70u);
  for (unsigned y = 0; y < 70; ++y) {
    // Both images come from FreeImage with the same row order, so equal indices match without
    // flipping. Only the 150 pixel bytes are compared, not the 2 bytes of padding after them.
    EXPECT_EQ(std::memcmp(FreeImage_GetScanLine(original, static_cast<int>(y)),
                          FreeImage_GetScanLine(scanned, static_cast<int>(y)), 150),
              0)
        << "row " << y;
  }
  FreeImage_Unload(original);
  FreeImage_Unload(scanned);
}

// The source picture is in colour and no flag is given, so an 8-bit result can only come from the
// stored 0.
TEST(ScanToolProgramTest, TakesTheColourModeFromTheDesktopProgramsSettings) {
  TempDir dir;
  test::WriteFile(dir / "config/Tessavo/tessavo.conf", "[Tessavo]\nOCRScanColor=0\n");
  const std::string output = (dir / "scanned.bmp").string();
  ASSERT_EQ(ScanWithThePrograms(dir, WriteColourPicture(dir), output, dir / "config"), 0)
      << test::ReadFile(dir / "err.txt");
  FIBITMAP* scanned = FreeImage_Load(FIF_BMP, output.c_str(), 0);
  ASSERT_NE(scanned, nullptr);
  EXPECT_EQ(FreeImage_GetBPP(scanned), 8u);
  FreeImage_Unload(scanned);
}

// Checks the statuses as a shell sees them: 0 for help and 2 for wrong usage. None of these calls
// needs a scanner, and the last one points at an empty folder of simulated drives.
TEST(ScanToolProgramTest, ExitsWithUsageStatusAndHelp) {
  const std::string program = (test::BinDir() / "tessavo-scan").string();
  EXPECT_EQ(WEXITSTATUS(std::system((program + " --help >/dev/null").c_str())), 0);
  EXPECT_EQ(WEXITSTATUS(std::system((program + " -o x.gif 2>/dev/null").c_str())), 2);
  // Simulated drives are never given a udev rule.
  TempDir dir;
  EXPECT_EQ(WEXITSTATUS(std::system(("TESSAVO_SCANSIM='" + dir.Path().string() + "' " + program +
                                     " --grant-access 2>/dev/null")
                                        .c_str())),
            kScanAccessNotGranted);
}

} // namespace
} // namespace tessavo::tools
