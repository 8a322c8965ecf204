// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/NvUSB.h"
#include "scanner/SystemClock.h"
#include "scansim/ScanSimServer.h"
#include "scansim/client/ScannerPlatform.h"
#include "scansim/client/SocketDrives.h"
#include "scansim/client/SocketProtocol.h"
#include "tests/scansim/HostDecoder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessavo::scansim {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// A server for drive E in a thread, stopped through a pipe.
class SocketServing : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(stopPipe), 0);
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;
    // Start has already succeeded on the test's own thread, so a failure to start is reported
    // there with its message and never inside the thread.
    thread = std::thread([this] { server.Serve(stopPipe[0]); });
  }
  void TearDown() override {
    const char stop = 1;
    EXPECT_EQ(::write(stopPipe[1], &stop, 1), 1);
    thread.join();
    ::close(stopPipe[0]);
    ::close(stopPipe[1]);
  }

  // The order of the members matters: the device takes the clock, and the server takes both
  // folders and the device, so each is built before its user and destroyed after it.
  tessavo::test::TempDir dir;
  tessavo::test::TempDir card;
  scanner::SystemClock clock;
  SimulatedScanner device{clock};
  ScanSimServer server{dir.Path(), 'E', device, card.Path()};
  SocketDrives drives{dir.Path(), clock};
  int stopPipe[2] = {-1, -1};
  std::thread thread;
};

TEST_F(SocketServing, AnotherProcessSeesTheDriveAndSpeaksTheProtocolThroughIt) {
  EXPECT_EQ(drives.DriveLetters(), std::vector<char>{'E'});
  EXPECT_EQ(drives.GetDriveType('E'), scanner::DriveType::Removable);
  EXPECT_EQ(drives.GetDriveType('F'), scanner::DriveType::NoDrive);
  EXPECT_EQ(drives.CardFolder('E'), card.Path().string());
  EXPECT_EQ(drives.OpenVolume('F'), nullptr);

  scanner::NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));
  const std::uint32_t grey = 3;
  ASSERT_TRUE(link.NvUSB_VenderCmd_SetData(0, &grey, 4));
  EXPECT_EQ(device.SetDataValues(), std::vector<std::uint32_t>{3});
  EXPECT_TRUE(fs::exists(dir / "NVUSB_EVENT_E"));

  std::vector<std::uint8_t> bgr(6 * 5 * 3);
  // The values wrap at 256 (byte 52 is 260, stored as 4), so neighbouring pixels differ and a
  // shifted or repeated row would show.
  for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<std::uint8_t>(i * 5);
  const ScanPicture picture = ScanPicture::FromColour("page", 6, 5, bgr);
  ScanOptions scan;
  // Five rows do not divide evenly into blocks of two, so the end of the page is tested too.
  scan.linesPerBlock = 2;
  scan.window = true;
  device.StartScan(picture, scan);
  test::HostPage page;
  ASSERT_TRUE(test::ScanPage(link, true, page));
  EXPECT_EQ(page.pixels, picture.grey);
}

TEST_F(SocketServing, FailedRequestsAndSlowRepliesFailOnlyThatRequest) {
  scanner::NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));
  // Given the number of requests so far, the unplugging already hits the next one. After Replug
  // the same link answers again without being reopened.
  device.Unplug(device.RequestCount());
  EXPECT_EQ(link.xServiceIsFinish(), 0U);
  EXPECT_FALSE(link.Available());
  device.Replug();
  EXPECT_EQ(link.xServiceIsFinish(), 1U);

  // A reply later than the request's time-out: the request fails, the next one gets through.
  auto volume = drives.OpenVolume('E');
  ASSERT_NE(volume, nullptr);
  device.SetReplyDelay(std::chrono::milliseconds(300));
  std::array<std::uint8_t, 4> answer{};
  const scanner::CommandBlock probe = {0xC5, 7, 0, 0, 0, 0, 0, 0, 0, 4, 0xFF, 2, 0, 0, 0, 0};
  EXPECT_FALSE(
      volume->Transmit(probe, scanner::kDataIn, answer.data(), 4, std::chrono::milliseconds(50)));
  // The same volume is used again after its time-out, so the late reply must not spoil the next
  // answer.
  device.SetReplyDelay(std::chrono::milliseconds(0));
  EXPECT_TRUE(
      volume->Transmit(probe, scanner::kDataIn, answer.data(), 4, std::chrono::milliseconds(5000)));
  EXPECT_EQ(answer, scanner::kScannerSignature);
}

TEST_F(SocketServing, AClientSpeakingSomethingElseIsDroppedAndOthersGoOn) {
  const int fd = ConnectUnixSocket(dir / "E");
  ASSERT_GE(fd, 0);
  const std::string junk(64, 'x');
  ASSERT_EQ(::write(fd, junk.data(), junk.size()), static_cast<ssize_t>(junk.size()));
  char byte = 0;
  // A read of 0 bytes means end of stream; the call blocks until the server closes its end.
  EXPECT_EQ(::read(fd, &byte, 1), 0) << "the server hangs up";
  ::close(fd);

  // A request announcing more than the largest transfer is refused the same way.
  WireRequest huge;
  huge.length = kMaxWireLength + 1;
  auto header = EncodeRequest(huge);
  EXPECT_FALSE(DecodeRequest(header.data()).has_value());

  scanner::NvUSB link(drives, clock);
  EXPECT_TRUE(link.xOpenDrive('E'));
}

TEST_F(SocketServing, ASecondServerForTheSameDriveIsRefusedAndAStaleSocketReplaced) {
  SimulatedScanner other(clock);
  ScanSimServer second(dir.Path(), 'E', other);
  std::string error;
  EXPECT_FALSE(second.Start(error));
  EXPECT_NE(error.find("already served"), std::string::npos) << error;
  EXPECT_TRUE(fs::is_socket(dir / "E")) << "the refused server leaves the live socket alone";

  tessavo::test::TempDir staleDir;
  {
    ScanSimServer first(staleDir.Path(), 'F', other);
    ASSERT_TRUE(first.Start(error)) << error;
  }
  // A socket file whose server is gone (left by a crash) is taken over.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (staleDir / "F").c_str());
  // Binding to a path that exists fails, so this also shows that the first server removed its file
  // when it was destroyed. Closing the descriptor leaves the new file behind with nobody
  // listening.
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  ScanSimServer taker(staleDir.Path(), 'F', other);
  EXPECT_TRUE(taker.Start(error)) << error;

  // An ordinary file of the drive's name is not a leftover socket: Start must fail and leave its
  // content alone.
  tessavo::test::WriteFile(staleDir / "G", "a file");
  ScanSimServer blocked(staleDir.Path(), 'G', other);
  EXPECT_FALSE(blocked.Start(error));
  EXPECT_EQ(tessavo::test::ReadFile(staleDir / "G"), "a file");
}

TEST(ScannerPlatform, TheEnvironmentChoosesSimulatedOrRealDrives) {
  tessavo::test::TempDir dir;
  ::setenv("TESSAVO_SCANSIM", dir.Path().c_str(), 1);
  ScannerPlatform simulated = MakeScannerPlatform();
  EXPECT_NE(dynamic_cast<SocketDrives*>(simulated.drives.get()), nullptr);
  EXPECT_EQ(simulated.description, "simulated drives in " + dir.Path().string());
  ::setenv("TESSAVO_SCANSIM", "", 1);
  ScannerPlatform real = MakeScannerPlatform();
  EXPECT_EQ(dynamic_cast<SocketDrives*>(real.drives.get()), nullptr);
  EXPECT_EQ(real.description, "SCSI disks");
  ::unsetenv("TESSAVO_SCANSIM");
}

} // namespace
} // namespace tessavo::scansim
