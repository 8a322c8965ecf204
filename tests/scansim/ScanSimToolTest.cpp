// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ByteOrder.h"
#include "scanner/NvUSB.h"
#include "scanner/NvUSBRequest.h"
#include "scanner/SystemClock.h"
#include "scansim/ScanPicture.h"
#include "scansim/client/SocketDrives.h"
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
  std::filesystem::create_directories(dir / "badcard");
  tessavo::test::WriteFile(dir / "badcard" / "name\xff.png", "a name FAT cannot hold");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string says;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: tessavo-scansim"},
      {{}, 2, "--dir or --usbip is required"},
      {{"--dir", (dir / "s").string(), "--drive", "EE"}, 2, "--drive wants one letter"},
      {{"--dir", (dir / "s").string(), "--lines-per-block", "0"}, 2, "--lines-per-block"},
      {{"--dir", (dir / "s").string(), "--delay"}, 2, "--delay needs a value"},
      {{"--dir", (dir / "s").string(), "--frobnicate"}, 2, "unknown option --frobnicate"},
      {{"--dir", (dir / "s").string(), "--drop-block", "0"}, 2, "--drop-block wants a block"},
      {{"--dir", (dir / "s").string(), "--vanish-for", "-5"}, 2, "--vanish-for wants milli"},
      {{"--dir", (dir / "s").string(), "--stall-after"}, 2, "--stall-after needs a value"},
      {{"--dir", (dir / "s").string(), "--silent-for", "10"}, 2, "--silent-for goes with"},
      {{"--dir", (dir / "s").string(), "--card", (dir / "bad.png").string()}, 2, "not a folder"},
      {{"--dir", (dir / "s").string(), (dir / "bad.png").string()}, 3, "bad.png: "},
      {{"--dir", (dir / "s").string(), (dir / "none.png").string()}, 3, "none.png: "},
      {{"--usbip", "70000"}, 2, "--usbip: the port must be a number from 1 to 65535"},
      {{"--usbip", "localhost:3240"}, 2, "--usbip: \"localhost\" is not a numeric IPv4"},
      {{"--usbip", "3240", "--dir", (dir / "s").string()}, 2, "--usbip and --dir go separately"},
      {{"--usbip", "3240", "--hold-service"}, 2, "--hold-service goes with --dir"},
      {{"--usbip", "3240", "--drive", "F"}, 2, "--drive goes with --dir"},
      {{"--usbip", "127.0.0.1:39999", "--card", (dir / "badcard").string()}, 4,
       "the card cannot be made"},
      {{"--dir", (dir / "s").string(), "--hand-angle", "12"}, 2, "--hand-angle wants degrees"},
      {{"--dir", (dir / "s").string(), "--hand-speed", "0.2"}, 2, "--hand-speed wants a fraction"},
      {{"--dir", (dir / "s").string(), "--hand-cover", "0.5"}, 2, "--hand-cover wants FROM,TO"},
      {{"--dir", (dir / "s").string(), "--hand-cover", "0.2,0.8", "--hand-second", "0.2"}, 2,
       "reaches one edge"},
      {{"--dir", (dir / "s").string(), "--hand-wobble", "1"}, 2, "unknown option --hand-wobble"},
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
  const pid_t server = tessavo::test::Spawn(
      {Tool(), "--dir", sockets.string(), "--drive", "g", "--firmware", "2014/01/01",
       "--lines-per-block", "4", "--delay", "300", "--finish-after", "0", "--card",
       dir.Path().string(), (dir / "one.png").string(), (dir / "two.png").string()},
      {}, (dir / "log").string());
  ASSERT_GT(server, 0);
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
  EXPECT_FALSE(fs::is_symlink(sockets / "G.card"));
}

// A host that speaks to the served drive request by request, without the service protocol and
// with short time-outs where no answer is expected, and says what it saw in words.
class RawHost {
public:
  explicit RawHost(const fs::path& sockets) : drives_(sockets, clock_) {}

  // Event, probe, status, service queries and three blocks, as "event:free probe:NOVA ... |
  // 6 6 6"; it stops at the first request that gets no answer ("silent") or fails ("failed").
  std::string Walk() {
    auto event = drives_.OpenServiceEvent('E');
    std::string seen =
        event != nullptr && event->Wait(std::chrono::milliseconds(0)) ? "event:free" : "event:held";
    event.reset();
    volume_ = drives_.OpenVolume('E');
    if (volume_ == nullptr) return seen + " no drive";
    scanner::ProbeAnswer answer{};
    if (!Send(scanner::VendorArgument(scanner::kServiceClass, scanner::kProbeSignature),
              answer.data(), 4, seen))
      return seen;
    seen += " probe:" + std::string(answer.begin(), answer.end());
    std::array<std::uint8_t, 4> status{};
    if (!GetData(0, status.data(), 4, seen)) return seen;
    for (const auto& [name, query] :
         {std::pair{"lock", scanner::kQueryLock}, std::pair{"unlock", scanner::kQueryUnLock},
          std::pair{"finish", scanner::kQueryIsFinish}}) {
      std::array<std::uint8_t, 16> reply{};
      if (!Send(scanner::VendorArgument(scanner::kServiceClass, query), reply.data(), 16, seen))
        return seen;
      seen += std::string(" ") + name + ":" + std::to_string(ReadLittleEndian32(reply, 8));
    }
    seen += " |";
    for (int block = 0; block < 3; ++block) {
      std::array<std::uint8_t, 52> header{};
      if (!GetData(1, header.data(), 52, seen)) return seen;
      const std::uint32_t width = ReadLittleEndian32(header, 12);
      const std::uint32_t lines = ReadLittleEndian32(header, 16);
      std::vector<std::uint8_t> raw(std::size_t{width} * lines * 3);
      scanner::NvUSBRequest read;
      read.opcode = scanner::kMemoryReadOpcode;
      read.direction = scanner::kDataIn;
      read.address = ReadLittleEndian32(header, 20);
      read.data = raw.data();
      read.length = static_cast<std::uint32_t>(raw.size());
      seen += volume_->Transmit(scanner::BuildCommandBlock(read), scanner::kDataIn, raw.data(),
                                read.length, kAnswered)
                  ? " " + std::to_string(width)
                  : " lost";
    }
    return seen;
  }

  // Whether the drive answers the probe, on a connection of its own, within `limit`.
  bool Answers(std::chrono::milliseconds limit = kAnswered) {
    auto volume = drives_.OpenVolume('E');
    scanner::ProbeAnswer answer{};
    scanner::NvUSBRequest probe = scanner::ProbeRequest(answer);
    return volume != nullptr &&
           volume->Transmit(scanner::BuildCommandBlock(probe), scanner::kDataIn, answer.data(), 4,
                            limit) &&
           answer == scanner::kScannerSignature;
  }

  // Long enough for any answer on a busy machine. A silent scanner is told by a short wait,
  // tried twice so that one slow answer is not taken for silence.
  static constexpr std::chrono::milliseconds kAnswered{10000};
  static constexpr std::chrono::milliseconds kSilent{200};

private:
  // One data-in request; false, with what happened added to `seen`, when it got no answer.
  bool Send(std::uint32_t argument, void* data, std::uint32_t length, std::string& seen) {
    const scanner::NvUSBRequest request =
        scanner::VendorRequest(scanner::kDataIn, argument, data, length);
    const auto block = scanner::BuildCommandBlock(request);
    const auto start = std::chrono::steady_clock::now();
    if (volume_->Transmit(block, scanner::kDataIn, data, length, kSilent)) return true;
    // A failure that comes before the time-out is an answer: the request failed.
    const bool timedOut = std::chrono::steady_clock::now() - start >= kSilent;
    if (!timedOut || !volume_->Transmit(block, scanner::kDataIn, data, length, kSilent)) {
      seen += timedOut ? " silent" : " failed";
      return false;
    }
    return true;
  }

  bool GetData(std::uint8_t command, void* data, std::uint32_t length, std::string& seen) {
    return Send(scanner::VendorArgument(scanner::kDataClass, scanner::kGetDataRequest, command),
                data, length, seen) &&
           Send(scanner::VendorArgument(scanner::kDataClass, scanner::kGetDataFetch, command), data,
                length, seen);
  }

  scanner::SystemClock clock_;
  SocketDrives drives_;
  std::unique_ptr<scanner::ScsiVolume> volume_;
};

// Each fault on the command line, as a host sees it through the socket.
TEST(ScanSimTool, FaultsOnTheCommandLineShowThroughTheSocket) {
  TempDir dir;
  WritePicture(dir / "page.png", 6, 12); // three blocks of 4 lines
  struct Case {
    std::vector<std::string> faults;
    std::string seen;
    bool answersAgain; // the drive answers by itself afterwards
    std::string logs;  // a line of the server's output
  };
  const std::string free = "event:free probe:NOVA lock:1 unlock:1 finish:1 |";
  const Case cases[] = {
      {{}, free + " 6 6 6", true, "scan 1: done after 3 blocks"},
      {{"--hold-service"},
       "event:held probe:NOVA lock:1 unlock:1 finish:1 | 6 6 6",
       true,
       "fault: the service lock file is held"},
      {{"--stuck-lock"},
       "event:free probe:NOVA lock:0 unlock:0 finish:1 | 6 6 6",
       true,
       "fault: the service lock stays held"},
      {{"--never-finish"},
       "event:free probe:NOVA lock:1 unlock:1 finish:0 | 6 6 6",
       true,
       "fault: the service never finishes"},
      {{"--no-answer"},
       "event:free probe:NOVA silent",
       false,
       "fault: no answer from the first status query, for good"},
      {{"--no-answer", "--silent-for", "1000"},
       "event:free probe:NOVA silent",
       true,
       "fault: answering again"},
      {{"--stall-after", "2"}, free + " 6 6 silent", false, "fault: no answer after block 2"},
      {{"--stall-after", "1", "--silent-for", "1000"},
       free + " 6 silent",
       true,
       "fault: answering again"},
      {{"--drop-block", "2"}, free + " 6 lost 6", true, "fault: block 2 lost on the way"},
      {{"--narrow-block", "2"}, free + " 6 5 6", true, "fault: block 2 narrower than the page"},
      {{"--vanish-after", "1", "--vanish-for", "300"},
       free + " 6 failed",
       true,
       "fault: plugged in again"},
  };
  for (const auto& c : cases) {
    const std::string name = c.faults.empty() ? "no fault" : c.faults[0];
    const fs::path sockets = dir / "drives";
    std::vector<std::string> argv = {
        Tool(), "--dir", sockets.string(), "--delay", "0", "--lines-per-block", "4"};
    argv.insert(argv.end(), c.faults.begin(), c.faults.end());
    argv.push_back((dir / "page.png").string());
    const pid_t server = tessavo::test::Spawn(argv, {}, (dir / "log").string());
    ASSERT_GT(server, 0);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(dir / "log").find("ready") != std::string::npos; }))
        << name << ": " << ReadFile(dir / "log");
    RawHost host(sockets);
    EXPECT_EQ(host.Walk(), c.seen) << name;
    if (c.answersAgain) {
      // A request the silent device swallowed is never answered: ask again until one is.
      EXPECT_TRUE(WaitFor([&] { return host.Answers(RawHost::kSilent); })) << name;
    } else {
      EXPECT_FALSE(host.Answers(RawHost::kSilent)) << name;
    }
    EXPECT_TRUE(WaitFor([&] { return ReadFile(dir / "log").find(c.logs) != std::string::npos; }))
        << name << ": " << ReadFile(dir / "log");
    ::kill(server, SIGTERM);
    EXPECT_EQ(tessavo::test::WaitExit(server), 0) << name;
    EXPECT_FALSE(fs::exists(sockets / "E")) << name;
  }
}

TEST(ScanSimTool, TwoProcessesShareTheScannerWithoutOverlappingServices) {
  TempDir dir;
  const fs::path sockets = dir / "drives";
  const pid_t server = tessavo::test::Spawn(
      {Tool(), "--dir", sockets.string(), "--finish-after", "0"}, {}, (dir / "log").string());
  ASSERT_GT(server, 0);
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
  EXPECT_EQ(tessavo::test::WaitExit(a), 0) << ReadFile(dir / "a");
  EXPECT_EQ(tessavo::test::WaitExit(b), 0) << ReadFile(dir / "b");
  EXPECT_EQ(ReadFile(dir / "a"), "90 commands, 0 failed\n");

  ::kill(server, SIGINT);
  EXPECT_EQ(tessavo::test::WaitExit(server), 0);
  const std::string log = ReadFile(dir / "log");
  EXPECT_EQ(log.find("fault"), std::string::npos) << log;
  // Both took the device lock while the other was running.
  const auto at = log.find("changed hands ");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_GE(std::atoi(log.c_str() + at + 14), 1) << log;
}

} // namespace
} // namespace tessavo::scansim
