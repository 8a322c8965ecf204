#include "base/Trace.h"
#include "scanner/DriveWalk.h"
#include "scanner/NvUSB.h"
#include "scanner/SystemClock.h"
#include "scanner/VirtualClock.h"
#include "scanner/linux/LinuxDriveSystem.h"
#include "scanner/linux/LockFileEvent.h"
#include "scanner/linux/MountInfo.h"
#include "scanner/linux/SgVolume.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessavo::scanner {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// A sysfs, /dev and mountinfo of three SCSI disks: sda a removable disk whose sg node is a plain
// file (no SCSI device behind it), sdb a fixed disk, sdc removable without an sg node.
class LinuxDrives : public ::testing::Test {
protected:
  void SetUp() override {
    const fs::path block = root / "sys/block";
    WriteFile(block / "sda/removable", "1\n");
    WriteFile(block / "sda/dev", "8:0\n");
    WriteFile(block / "sda/sda1/dev", "8:1\n");
    fs::create_directories(root / "sys/class/scsi_generic/sg3");
    fs::create_directories(block / "sda/device");
    fs::create_symlink("../../../class/scsi_generic/sg3", block / "sda/device/generic");
    WriteFile(block / "sdb/removable", "0\n");
    WriteFile(block / "sdb/dev", "8:16\n");
    WriteFile(block / "sdc/removable", "1\n");
    WriteFile(block / "sdc/dev", "8:32\n");
    WriteFile(node, "not a SCSI device");
    WriteFile(root / "mountinfo",
              "22 1 8:16 / / rw,relatime shared:1 - ext4 /dev/sdb rw\n"
              "95 22 8:1 / /media/user/NO\\040NAME rw,nosuid shared:50 - vfat /dev/sda1 rw\n");
    fs::create_directories(root / "lock");
  }
  LinuxDrivePaths Paths() const {
    return {root / "sys", root / "dev", root / "mountinfo", root / "lock"};
  }

  TempDir root;
  fs::path node = root / "dev/sg3";
  VirtualClock clock;
  LinuxDriveSystem drives{clock, Paths()};
};

TEST_F(LinuxDrives, ScsiDisksAreDrivesByLetterWithTheirKindNodeAndCard) {
  EXPECT_EQ(drives.DriveLetters(), (std::vector<char>{'A', 'B', 'C'}));
  EXPECT_EQ(drives.GetDriveType('A'), DriveType::Removable);
  EXPECT_EQ(drives.GetDriveType('B'), DriveType::Fixed);
  EXPECT_EQ(drives.GetDriveType('D'), DriveType::NoDrive);
  EXPECT_EQ(drives.GetDriveType('a'), DriveType::NoDrive);
  EXPECT_EQ(drives.GenericNode('A'), node);
  EXPECT_EQ(drives.GenericNode('C'), fs::path());
  EXPECT_EQ(drives.OpenVolume('C'), nullptr);
  EXPECT_EQ(drives.CardFolder('A'), "/media/user/NO NAME") << "the first partition's mount";
  EXPECT_EQ(drives.CardFolder('B'), "/");
  EXPECT_EQ(drives.CardFolder('C'), "");
}

TEST_F(LinuxDrives, ADriveThatIsNoScsiDeviceFailsTheRealPassThrough) {
  TraceCapture traces;
  NvUSB link(drives, clock);
  EXPECT_FALSE(link.xOpenDrive('A'));
  EXPECT_FALSE(link.Available());
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.HasEvent());
  EXPECT_EQ(test::ReadFile(node), "not a SCSI device");
  EXPECT_TRUE(traces.Lines().empty());

  std::string found;
  FindScannerDrive(drives, [&](char letter) {
    found += letter;
    return 1;
  });
  EXPECT_EQ(found, "");
  EXPECT_EQ(test::ReadFile(node), "not a SCSI device");
}

TEST(SgVolume, HostStatusesOfTransportFaultsMeanNotCompleted) {
  for (unsigned status : {0x01U, 0x03U, 0x05U, 0x07U, 0x08U})
    EXPECT_FALSE(SgHostStatusCompleted(status)) << status;
  for (unsigned status : {0x00U, 0x02U, 0x0DU}) EXPECT_TRUE(SgHostStatusCompleted(status));
  TraceCapture traces;
  EXPECT_EQ(SgVolume::Open("/nonexistent/sg0"), nullptr);
  EXPECT_EQ(traces.Lines(),
            std::vector<std::string>{
                "[MsdcHost] cannot open /nonexistent/sg0: No such file or directory\r\n"});
}

TEST(MountInfo, FindsTheFirstMountOfADeviceAndUndoesEscapes) {
  const std::string text = "1 0 8:1 / /a\\040b\\011c\\134d rw - vfat x rw\n"
                           "2 0 8:1 / /second rw - vfat x rw\n"
                           "broken line\n"
                           "3 0 8:2 / /trailing\\04 rw - vfat x rw\n";
  EXPECT_EQ(MountPointOf(text, "8:1"), "/a b\tc\\d");
  EXPECT_EQ(MountPointOf(text, "8:2"), "/trailing\\04");
  EXPECT_EQ(MountPointOf(text, "8:3"), "");
}

TEST(LockFileEvent, ExcludesOtherHoldersAndIsGivenBackWhenAHolderEnds) {
  TempDir dir;
  VirtualClock clock;
  auto first = LockFileEvent::Open(dir.Path(), ServiceEventName('E'), clock);
  auto second = LockFileEvent::Open(dir.Path(), ServiceEventName('E'), clock);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(first->Wait(std::chrono::milliseconds(100)));
  const auto start = clock.Now();
  EXPECT_FALSE(second->Wait(std::chrono::milliseconds(100)));
  EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(100));
  first->Signal();
  EXPECT_TRUE(second->Wait(std::chrono::milliseconds(0)));
  second->Signal();
  second->Signal(); // giving back what one does not hold does nothing
  EXPECT_TRUE(first->Wait(std::chrono::milliseconds(0)));
  first.reset();
  EXPECT_TRUE(second->Wait(std::chrono::milliseconds(0)));
  EXPECT_EQ(ServiceEventName('E'), "NVUSB_EVENT_E");
}

TEST(LockFileEvent, OneWhoWaitsAlreadyGoesBeforeANewcomer) {
  TempDir dir;
  VirtualClock clock;
  auto event = LockFileEvent::Open(dir.Path(), "NVUSB_EVENT_E", clock);
  ASSERT_NE(event, nullptr);
  // Another program waiting for the event marks the wait file.
  const int waiter = ::open((dir / "NVUSB_EVENT_E.wait").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(waiter, 0);
  ASSERT_EQ(::flock(waiter, LOCK_SH), 0);
  EXPECT_FALSE(event->Wait(std::chrono::milliseconds(0))) << "the event goes to the waiter";
  const auto start = clock.Now();
  EXPECT_TRUE(event->Wait(std::chrono::milliseconds(100))) << "unless it does not take it";
  EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(5));
  event->Signal();
  ::close(waiter);
  EXPECT_TRUE(event->Wait(std::chrono::milliseconds(0)));
}

TEST(LockFileEvent, IsCreatedForEveryUserAndNeverThroughALinkOrOntoAFifo) {
  TempDir dir;
  SystemClock clock;
  const mode_t oldMask = ::umask(077);
  auto event = LockFileEvent::Open(dir.Path(), "NVUSB_EVENT_E", clock);
  ::umask(oldMask);
  ASSERT_NE(event, nullptr);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "NVUSB_EVENT_E").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666U);

  WriteFile(dir / "target", "keep");
  fs::create_symlink(dir / "target", dir / "NVUSB_EVENT_F");
  EXPECT_EQ(LockFileEvent::Open(dir.Path(), "NVUSB_EVENT_F", clock), nullptr);
  ASSERT_EQ(::mkfifo((dir / "NVUSB_EVENT_G").c_str(), 0600), 0);
  EXPECT_EQ(LockFileEvent::Open(dir.Path(), "NVUSB_EVENT_G", clock), nullptr);
  EXPECT_EQ(LockFileEvent::Open(dir / "missing", "NVUSB_EVENT_H", clock), nullptr);
  EXPECT_EQ(test::ReadFile(dir / "target"), "keep");
}

} // namespace
} // namespace tessavo::scanner
