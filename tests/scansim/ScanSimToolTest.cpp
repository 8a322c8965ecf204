/*
 * Runs the tessavo-scansim program as a separate process and checks it from outside, by exit
 * status, log text and the entries it makes in its drive folder. One test gives it wrong
 * arguments, one scans two pictures through SocketDrives from the test process, and one lets two
 * client processes use the same scanner. A server is ended by a signal, and its log is read after
 * WaitExit so that its last lines are in it.
 */
#include "scanner/NvUSB.h"
#include "scanner/SystemClock.h"
#include "scansim/ScanPicture.h"
#include "scansim/SocketDrives.h"
#include "tests/scansim/HostDecoder.h"
#include "tests/support/Processes.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

namespace tessavo::scansim {
namespace {

namespace fs = std::filesystem;
using tessavo::test::BinDir;
using tessavo::test::ReadFile;
using tessavo::test::TempDir;
using tessavo::test::WaitFor;

std::string Tool() {
  return (BinDir() / "tessavo-scansim").string();
}

// Writes a small colour picture file and returns what the scanner makes of it.
ScanPicture WritePicture(const fs::path& path, unsigned width, unsigned height) {
  FIBITMAP* bitmap = FreeImage_Allocate(static_cast<int>(width), static_cast<int>(height), 24);
  for (unsigned y = 0; y < height; ++y)
    for (unsigned x = 0; x < width; ++x) {
      // The channels follow x, y and x * y, so swapped colours or a mirrored line give different
      // bytes. At 12x9 the largest values are 99, 56 and 88, so none wraps.
      RGBQUAD colour{static_cast<BYTE>(x * 9), static_cast<BYTE>(y * 7), static_cast<BYTE>(x * y),
                     0};
      FreeImage_SetPixelColor(bitmap, x, y, &colour);
    }
  FreeImage_Save(FIF_PNG, bitmap, path.c_str(), 0);
  FreeImage_Unload(bitmap);
  std::string error;
  return ScanPicture::Load(path.string(), error).value();
}

TEST(ScanSimTool, CommandLineErrorsAreNamedAndDistinct) {
  TempDir dir;
  tessavo::test::WriteFile(dir / "bad.png", "no picture");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  // Wrong arguments end with 2 and pictures that cannot be loaded with 3; asking for help is no
  // error. Each case has to make the tool end by itself, as no signal is sent here.
  const Case cases[] = {
      {{"--help"}, 0, "Usage: tessavo-scansim"},
      {{}, 2, "--dir is required"},
      {{"--dir", (dir / "s").string(), "--drive", "EE"}, 2, "--drive wants one letter"},
      {{"--dir", (dir / "s").string(), "--lines-per-block", "0"}, 2, "--lines-per-block"},
      {{"--dir", (dir / "s").string(), "--delay"}, 2, "--delay needs a value"},
      {{"--dir", (dir / "s").string(), "--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"--dir", (dir / "s").string(), "--card", (dir / "bad.png").string()}, 2, "not a folder"},
      {{"--dir", (dir / "s").string(), (dir / "bad.png").string()}, 3, "bad.png: "},
      {{"--dir", (dir / "s").string(), (dir / "none.png").string()}, 3, "none.png: "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {Tool()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const pid_t pid = tessavo::test::Spawn(argv, {}, (dir / "out").string());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(tessavo::test::WaitExit(pid), c.status) << c.says;
    EXPECT_NE(ReadFile(dir / "out").find(c.says), std::string::npos) << ReadFile(dir / "out");
  }
}

TEST(ScanSimTool, ScansItsPicturesForAnotherProcessAndStopsCleanly) {
  TempDir dir;
  const ScanPicture first = WritePicture(dir / "one.png", 12, 9);
  const ScanPicture second = WritePicture(dir / "two.png", 5, 3);
  const fs::path sockets = dir / "drives";
  // The drive letter is given in lower case but served as G. With 4 lines per block, 9 lines make
  // blocks of 4, 4 and 1, and the second picture's 3 lines fit into one.
  const pid_t server =
      tessavo::test::Spawn({Tool(), "--dir", sockets.string(), "--drive", "g", "--firmware", "2014/01/01",
                   "--lines-per-block", "4", "--delay", "300", "--finish-after", "0", "--card",
                   dir.Path().string(), (dir / "one.png").string(), (dir / "two.png").string()},
                  {}, (dir / "log").string());
  ASSERT_GT(server, 0);
  // The sockets can be relied on only after the tool reports ready, so the link is not opened
  // before.
  ASSERT_TRUE(WaitFor([&] { return ReadFile(dir / "log").find("ready") != std::string::npos; }))
      << ReadFile(dir / "log");

  scanner::SystemClock clock;
  SocketDrives drives(sockets, clock);
  EXPECT_EQ(drives.CardFolder('G'), dir.Path().string());
  scanner::NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('G'));
  std::uint32_t status = 0;
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(0, &status, 4)); // starts the scans
  for (const ScanPicture* picture : {&first, &second}) {
    // ScanPage ends at once when no block is waiting and the status is not 1. Called before the
    // delay of 300 ms has passed, it would return a page without headers, and headers[0] below
    // would not exist.
    ASSERT_TRUE(
        WaitFor([&] { return link.NvUSB_VenderCmd_GetData(0, &status, 4) && status == 1; }));
    test::HostPage page;
    ASSERT_TRUE(test::ScanPage(link, false, page));
    EXPECT_EQ(page.pixels, picture->colour) << picture->name;
    EXPECT_EQ(page.headers[0].size(), 11U) << "older firmware, 44-byte header";
  }

  ::kill(server, SIGTERM);
  EXPECT_EQ(tessavo::test::WaitExit(server), 0);
  const std::string log = ReadFile(dir / "log");
  EXPECT_NE(log.find("scan 1: one.png, 12x9 colour, 3 blocks of 4 lines"), std::string::npos)
      << log;
  EXPECT_NE(log.find("scan 2: done after 1 blocks"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists(sockets / "G"));
  // is_symlink looks at the link itself, where exists would follow it to the card folder.
  EXPECT_FALSE(fs::is_symlink(sockets / "G.card"));
}

TEST(ScanSimTool, TwoProcessesShareTheScannerWithoutOverlappingServices) {
  TempDir dir;
  const fs::path sockets = dir / "drives";
  const pid_t server = tessavo::test::Spawn({Tool(), "--dir", sockets.string(), "--finish-after", "0"}, {},
                                   (dir / "log").string());
  ASSERT_GT(server, 0);
  // Without --drive the scanner appears as E. The clients look for it once when they start and
  // give up with status 1 if it is missing, so they are started after this.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(sockets / "E"); }));

  const std::string env = "TESSAVO_SCANSIM=" + sockets.string();
  const std::string client = (BinDir() / "scansim_client").string();
  const std::string sync = (dir / "sync").string();
  fs::create_directories(sync);
  const pid_t a = tessavo::test::Spawn({client, "30", sync, "a", "b"}, {env}, (dir / "a").string());
  const pid_t b = tessavo::test::Spawn({client, "30", sync, "b", "a"}, {env}, (dir / "b").string());
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  tessavo::test::WriteFile(dir / "sync/go", "");
  // A client ends with 0 only if none of its commands failed, so the status covers b as well,
  // whose output is not compared.
  EXPECT_EQ(tessavo::test::WaitExit(a), 0) << ReadFile(dir / "a");
  EXPECT_EQ(tessavo::test::WaitExit(b), 0) << ReadFile(dir / "b");
  // Three commands in each of the 30 loops.
  EXPECT_EQ(ReadFile(dir / "a"), "90 commands, 0 failed\n");

  ::kill(server, SIGINT);
  // SIGINT has to end the server as cleanly as SIGTERM does in the test above.
  EXPECT_EQ(tessavo::test::WaitExit(server), 0);
  const std::string log = ReadFile(dir / "log");
  EXPECT_EQ(log.find("fault"), std::string::npos) << log;
  // Both took the device lock while the other was running.
  const auto at = log.find("changed hands ");
  ASSERT_NE(at, std::string::npos) << log;
  // The searched text is 14 characters long with its final space, so atoi starts at the count
  // behind it.
  EXPECT_GE(std::atoi(log.c_str() + at + 14), 1) << log;
}

} // namespace
} // namespace tessavo::scansim
