// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Trace.h"
#include "scanner/DriveWalk.h"
#include "scanner/NvUSB.h"
#include "scanner/SystemClock.h"
#include "scanner/VirtualClock.h"
#include "scanner/linux/LinuxDriveSystem.h"
#include "scanner/linux/LockFileEvent.h"
#include "scanner/linux/MountInfo.h"
#include "scanner/linux/SgVolume.h"
#include "scanner/linux/UsbDiskIdentity.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>

#include <fcntl.h>
#include <scsi/sg.h>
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
  // Runs after the members are built, so `drives` already exists when these files are written and
  // has to find them when it is asked.
  void SetUp() override {
    const fs::path block = root / "sys/block";
    WriteFile(block / "sda/removable", "1\n");
    WriteFile(block / "sda/dev", "8:0\n");
    // The partition's number 8:1 is what ties sda to its mount in the table below, since the
    // disk's own 8:0 is not mounted.
    WriteFile(block / "sda/sda1/dev", "8:1\n");
    fs::create_directories(root / "sys/class/scsi_generic/sg3");
    fs::create_directories(block / "sda/device");
    // The link target is relative to sda/device: three steps up lead to sys, then down to the sg3
    // folder made above.
    fs::create_symlink("../../../class/scsi_generic/sg3", block / "sda/device/generic");
    WriteFile(block / "sdb/removable", "0\n");
    WriteFile(block / "sdb/dev", "8:16\n");
    WriteFile(block / "sdc/removable", "1\n");
    WriteFile(block / "sdc/dev", "8:32\n");
    WriteFile(node, "not a SCSI device");
    // The table writes a space as the octal escape \040. The disk sdb is mounted whole, under its
    // own number 8:16.
    WriteFile(root / "mountinfo",
              "22 1 8:16 / / rw,relatime shared:1 - ext4 /dev/sdb rw\n"
              "95 22 8:1 / /media/user/NO\\040NAME rw,nosuid shared:50 - vfat /dev/sda1 rw\n");
    fs::create_directories(root / "lock");
  }
  LinuxDrivePaths Paths() const {
    return {root / "sys", root / "dev", root / "mountinfo", root / "lock"};
  }

  // Must stay the first member: `node` and the paths given to `drives` are built from it, and
  // members are initialised in order of declaration.
  TempDir root;
  fs::path node = root / "dev/sg3";
  VirtualClock clock;
  LinuxDriveSystem drives{clock, Paths()};
};

// sda, sdb and sdc become A, B and C. A lower-case letter names no drive, and a disk without an sg
// node has an empty node path and cannot be opened.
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

// The plain file opens, so the failure comes from the SG_IO call and not from the open. The file's
// text is compared afterwards to show that nothing was written to it.
TEST_F(LinuxDrives, ADriveThatIsNoScsiDeviceFailsTheRealPassThrough) {
  TraceCapture traces;
  NvUSB link(drives, clock);
  EXPECT_FALSE(link.xOpenDrive('A'));
  EXPECT_FALSE(link.Available());
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.HasEvent());
  EXPECT_EQ(test::ReadFile(node), "not a SCSI device");
  // The kernel's reason is kept for whoever reads the traces.
  EXPECT_EQ(traces.Lines(), std::vector<std::string>{"[MsdcHost] SG_IO on " + node.string() +
                                                     " failed: Inappropriate ioctl for device\r\n"});

  std::string found;
  FindScannerDrive(drives, [&](char letter) {
    found += letter;
    return 1;
  });
  EXPECT_EQ(found, "");
  EXPECT_EQ(test::ReadFile(node), "not a SCSI device");
}

// A program that finds no scanner can still tell which removable drive it could not open, and why.
TEST_F(LinuxDrives, TheLastFailedOpenOfEachDriveIsKeptUntilAnOpenWorks) {
  // This disk has a device/scsi_generic folder in place of the `generic` link that sda has; the
  // node must be found by either route. The node file dev/sg5 is left out at first, so the open
  // fails with ENOENT.
  fs::create_directories(root / "sys/block/sdd/device/scsi_generic/sg5");
  WriteFile(root / "sys/block/sdd/removable", "1\n");
  EXPECT_EQ(drives.LastOpenFailure('D'), std::nullopt) << "never tried";
  EXPECT_EQ(drives.OpenVolume('D'), nullptr);
  const auto failure = drives.LastOpenFailure('D');
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->disk, (root / "dev/sdd").string());
  EXPECT_EQ(failure->node, (root / "dev/sg5").string());
  EXPECT_EQ(failure->error, ENOENT);
  // Failures are kept by drive: the one on D leaves A without any.
  EXPECT_EQ(drives.LastOpenFailure('A'), std::nullopt);
  EXPECT_EQ(drives.LastOpenFailure('a'), std::nullopt);

  // An empty file is enough, because opening a volume does not yet send a request.
  WriteFile(root / "dev/sg5", "");
  EXPECT_NE(drives.OpenVolume('D'), nullptr);
  EXPECT_EQ(drives.LastOpenFailure('D'), std::nullopt);
}

// The disk's transfer limit comes from sysfs and travels with the volume opened for it.
TEST_F(LinuxDrives, TheDisksTransferLimitIsReadFromSysfs) {
  struct Case {
    const char* text; // queue/max_hw_sectors_kb; null: no such file
    std::uint32_t bytes;
  };
  // The file counts in units of 1024 bytes, so 120 gives 122880. A missing, empty, negative or
  // otherwise malformed value gives 0. So does 4194304, because 4194304 * 1024 is 2^32, one more
  // than 32 bits can hold.
  const Case cases[] = {{"120\n", 120 * 1024}, {"32767\n", 32767u * 1024},
                        {nullptr, 0},          {"", 0},
                        {"-4\n", 0},           {"12 kB\n", 0},
                        {"4194304\n", 0}};
  for (const auto& c : cases) {
    const fs::path file = root / "sys/block/sda/queue/max_hw_sectors_kb";
    // Removes the file of the previous round, so that the null case really has none. On the first
    // round there is nothing to remove, which is no error.
    fs::remove(file);
    if (c.text != nullptr) WriteFile(file, c.text);
    EXPECT_EQ(drives.MaxTransferBytes('A'), c.bytes) << (c.text ? c.text : "(none)");
    const auto volume = drives.OpenVolume('A');
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->MaxTransferBytes(), c.bytes) << (c.text ? c.text : "(none)");
  }
  // B has no queue folder at all, and 'a' is no drive; both read as 0.
  EXPECT_EQ(drives.MaxTransferBytes('B'), 0u);
  EXPECT_EQ(drives.MaxTransferBytes('a'), 0u);
}

// What udev rules are made from: sysfs's USB ids, taken only in their exact form.
TEST(UsbDiskIdentity, UsbIdsAreFourHexDigitsAndOneLineEndAtMost) {
  const struct {
    const char* text;
    std::optional<std::string> id;
  } cases[] = {
      {"12ab\n", "12ab"},         {"12ab", "12ab"},        {"ABCD\n", "abcd"},
      {"12ab\r\n", std::nullopt}, {"12a\n", std::nullopt}, {" 12ab", std::nullopt},
      {"12ab ", std::nullopt},    {"", std::nullopt},      {"\n", std::nullopt},
      {"-12a", std::nullopt},
  };
  // Capitals are accepted but come back in lower case. Blanks, signs and a carriage return are
  // refused, which a general number parser could let through.
  for (const auto& c : cases) EXPECT_EQ(ParseUsbId(c.text), c.id) << c.text;
}

// Status 0 is not the only one that counts as completed: 0x02 and 0x0D do too. A failed open
// returns null, hands the errno to the caller and traces the reason.
TEST(SgVolume, HostStatusesOfTransportFaultsMeanNotCompleted) {
  // No connect, time-out, bad target, abort, error, reset, soft error, transport disrupted,
  // transport fail-fast.
  for (unsigned status : {0x01U, 0x03U, 0x04U, 0x05U, 0x07U, 0x08U, 0x0BU, 0x0EU, 0x0FU})
    EXPECT_FALSE(SgHostStatusCompleted(status)) << status;
  for (unsigned status : {0x00U, 0x02U, 0x0DU}) EXPECT_TRUE(SgHostStatusCompleted(status));
  TraceCapture traces;
  int error = 0;
  EXPECT_EQ(SgVolume::Open("/nonexistent/sg0", &error), nullptr);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(traces.Lines(),
            std::vector<std::string>{
                "[MsdcHost] cannot open /nonexistent/sg0: No such file or directory\r\n"});
}

// What one SG_IO request carried, copied while the request is in the kernel's hands.
struct SentRequest {
  int interfaceId = 0;
  int direction = 0;
  unsigned length = 0;
  // Just the address, compared with the caller's buffer; the bytes behind it are not copied.
  void* data = nullptr;
  unsigned timeout = 0;
  // A copy, because the header merely points at the command and that pointer need not outlive the
  // call.
  std::vector<std::uint8_t> command;
  unsigned senseRoom = 0;
  bool hasSense = false;
};

TEST(SgVolume, FillsTheRequestWithDirectionLengthTimeOutInMsAndSenseRoom) {
  TempDir dir;
  WriteFile(dir / "sg0", "");
  auto volume = SgVolume::Open((dir / "sg0").string());
  ASSERT_NE(volume, nullptr);
  SentRequest sent;
  // Replaces the system call, so the empty file can pass for a device and the header can be
  // inspected.
  volume->SetSgIoCall([&](int, sg_io_hdr& header) {
    sent = {header.interface_id, header.dxfer_direction,
            header.dxfer_len,    header.dxferp,
            header.timeout,      {header.cmdp, header.cmdp + header.cmd_len},
            header.mx_sb_len,    header.sbp != nullptr};
    return 0;
  });
  const CommandBlock block{0xC5, 0x07, 0, 0, 0, 0, 0, 0, 0, 0x10, 0xFF, 0x04, 0, 0, 0, 0};
  std::array<std::uint8_t, 16> buffer{};
  struct Case {
    const char* name;
    std::uint8_t direction;
    std::uint32_t length;
    std::chrono::milliseconds timeout;
    int expectedDirection;
    unsigned expectedLength;
    bool carriesData;
    unsigned expectedTimeout;
  };
  // A request carries data only with a known direction and a length above 0; otherwise direction,
  // length and pointer are all cleared, as with direction 2 and length 16. Time-outs are clamped
  // to the unsigned field: -5 ms becomes 0, and 200 years, about 6.3 * 10^12 ms, becomes UINT_MAX.
  const Case cases[] = {
      {"data in", kDataIn, 16, std::chrono::seconds(15), SG_DXFER_FROM_DEV, 16, true, 15000},
      {"data out", kDataOut, 8, std::chrono::seconds(2), SG_DXFER_TO_DEV, 8, true, 2000},
      {"no length", kDataIn, 0, std::chrono::milliseconds(1500), SG_DXFER_NONE, 0, false, 1500},
      {"no direction", 2, 16, std::chrono::milliseconds(0), SG_DXFER_NONE, 0, false, 0},
      {"negative time-out", kDataIn, 4, std::chrono::milliseconds(-5), SG_DXFER_FROM_DEV, 4, true,
       0},
      {"time-out beyond the field", kDataIn, 4, std::chrono::hours(24 * 365 * 200),
       SG_DXFER_FROM_DEV, 4, true, UINT_MAX},
  };
  for (const auto& c : cases) {
    // Cleared so that a Transmit that never reached the call cannot pass on the values of the
    // previous case.
    sent = {};
    EXPECT_TRUE(volume->Transmit(block, c.direction, buffer.data(), c.length, c.timeout)) << c.name;
    // 'S' is the interface id that the sg driver requires in this header.
    EXPECT_EQ(sent.interfaceId, 'S') << c.name;
    EXPECT_EQ(sent.direction, c.expectedDirection) << c.name;
    EXPECT_EQ(sent.length, c.expectedLength) << c.name;
    EXPECT_EQ(sent.data, c.carriesData ? buffer.data() : nullptr) << c.name;
    EXPECT_EQ(sent.timeout, c.expectedTimeout) << c.name;
    EXPECT_EQ(sent.command, std::vector<std::uint8_t>(block.begin(), block.end())) << c.name;
    EXPECT_EQ(sent.senseRoom, 32u) << c.name;
    EXPECT_TRUE(sent.hasSense) << c.name;
  }
}

TEST(SgVolume, AFailedCallOrATransportFaultIsNotCompletedAndTheReasonTraced) {
  TempDir dir;
  WriteFile(dir / "sg0", "");
  const std::string path = (dir / "sg0").string();
  auto volume = SgVolume::Open(path);
  ASSERT_NE(volume, nullptr);
  std::uint8_t byte = 0;
  TraceCapture traces;
  // Fails the way a system call does, with -1 and errno, whose text must appear in the trace.
  volume->SetSgIoCall([](int, sg_io_hdr&) {
    errno = ENODEV;
    return -1;
  });
  EXPECT_FALSE(volume->Transmit({}, kDataIn, &byte, 1, std::chrono::seconds(1)));
  EXPECT_EQ(traces.Lines(), std::vector<std::string>{"[MsdcHost] SG_IO on " + path +
                                                     " failed: " + std::strerror(ENODEV) + "\r\n"});
  // Here the call itself succeeds, so the result hangs on the host status alone; 0x00 shows that
  // the same request otherwise completes.
  for (const unsigned hostStatus : {0x00U, 0x07U}) {
    volume->SetSgIoCall([hostStatus](int, sg_io_hdr& header) {
      header.host_status = static_cast<unsigned short>(hostStatus);
      return 0;
    });
    EXPECT_EQ(volume->Transmit({}, kDataIn, &byte, 1, std::chrono::seconds(1)), hostStatus == 0)
        << hostStatus;
  }
}

// Escapes are three octal digits: \040 is a space, \011 a tab and \134 a backslash. The \04 at the
// end of a path is one digit short and stays as it is. The broken line must not stop the search,
// since 8:2 comes after it.
TEST(MountInfo, FindsTheFirstMountOfADeviceAndUndoesEscapes) {
  const std::string text = "1 0 8:1 / /a\\040b\\011c\\134d rw - vfat x rw\n"
                           "2 0 8:1 / /second rw - vfat x rw\n"
                           "broken line\n"
                           "3 0 8:2 / /trailing\\04 rw - vfat x rw\n";
  EXPECT_EQ(MountPointOf(text, "8:1"), "/a b\tc\\d");
  EXPECT_EQ(MountPointOf(text, "8:2"), "/trailing\\04");
  EXPECT_EQ(MountPointOf(text, "8:3"), "");
}

// Two events of one name exclude each other even inside one program. A refused wait uses up its
// whole limit, here 100 ms of virtual time, while a limit of 0 still makes one attempt.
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
  // Destroyed while holding the event and without a Signal, as when a program ends; the next wait
  // must succeed all the same.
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
  // A shared lock on the wait file is the sign of a waiter. The file exists already, because
  // opening the event created it.
  ASSERT_EQ(::flock(waiter, LOCK_SH), 0);
  EXPECT_FALSE(event->Wait(std::chrono::milliseconds(0))) << "the event goes to the waiter";
  const auto start = clock.Now();
  EXPECT_TRUE(event->Wait(std::chrono::milliseconds(100))) << "unless it does not take it";
  // The newcomer steps back once, for 5 ms, and then takes the event that the waiter left alone.
  EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(5));
  event->Signal();
  ::close(waiter);
  // Closing the descriptor dropped the mark, so even a wait of 0 succeeds again.
  EXPECT_TRUE(event->Wait(std::chrono::milliseconds(0)));
}

// Uses the real clock, because a wait stuck in a file lock would not be ended by virtual time.
TEST(LockFileEvent, AWaitEndsWithinItsLimitWhateverOthersDoWithTheWaitFile) {
  TempDir dir;
  SystemClock clock;
  auto holder = LockFileEvent::Open(dir.Path(), "NVUSB_EVENT_E", clock);
  auto event = LockFileEvent::Open(dir.Path(), "NVUSB_EVENT_E", clock);
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(event, nullptr);
  ASSERT_TRUE(holder->Wait(std::chrono::milliseconds(0)));
  // Somebody holds the wait file alone and does not let go (the file is everybody's).
  const int blocker = ::open((dir / "NVUSB_EVENT_E.wait").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(blocker, 0);
  ASSERT_EQ(::flock(blocker, LOCK_EX), 0);
  // Runs on another thread so that this one can notice a wait that hangs. The 20 seconds are a
  // generous bound for a limit of 100 ms.
  auto wait = std::async(std::launch::async,
                         [&] { return event->Wait(std::chrono::milliseconds(100)); });
  const bool ended = wait.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  ::close(blocker); // lets a wait that blocked end, so the test does not hang
  ASSERT_TRUE(ended) << "the wait blocked on the wait file";
  // False because `holder` still has the event.
  EXPECT_FALSE(wait.get());
  // The event itself is still taken as soon as it is free.
  const int again = ::open((dir / "NVUSB_EVENT_E.wait").c_str(), O_RDWR | O_CLOEXEC);
  // The wait file is blocked once more before the event is released, so taking the event must not
  // depend on marking the wait file.
  ASSERT_EQ(::flock(again, LOCK_EX), 0);
  holder->Signal();
  EXPECT_TRUE(event->Wait(std::chrono::milliseconds(100)));
  ::close(again);
}

TEST(LockFileEvent, EveryProgramUsesTheSameFoldersWhateverItsTemporaryFolder) {
  const char* old = std::getenv("TMPDIR");
  // Copied, because the text getenv points to may change with the setenv below. The environment
  // belongs to the whole process, so the old value, or its absence, is restored for later tests.
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", "/var/tmp", 1);
  const auto folders = ServiceEventFolders();
  if (old != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // Programs that looked in different folders would not exclude each other, so TMPDIR must have no
  // effect.
  EXPECT_EQ(folders, (std::vector<fs::path>{"/run/lock", "/tmp"}));
}

TEST(LockFileEvent, IsCreatedForEveryUserAndNeverThroughALinkOrOntoAFifo) {
  TempDir dir;
  SystemClock clock;
  // This mask would cut a new file's 0666 down to 0600 and shut out other users. It applies to the
  // whole process, so it is put back right after the open.
  const mode_t oldMask = ::umask(077);
  auto event = LockFileEvent::Open(dir.Path(), "NVUSB_EVENT_E", clock);
  ::umask(oldMask);
  ASSERT_NE(event, nullptr);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "NVUSB_EVENT_E").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666U);

  WriteFile(dir / "target", "keep");
  fs::create_symlink(dir / "target", dir / "NVUSB_EVENT_F");
  // A link is refused even though its target is an ordinary file, and the target's text is checked
  // below to be unchanged.
  EXPECT_EQ(LockFileEvent::Open(dir.Path(), "NVUSB_EVENT_F", clock), nullptr);
  ASSERT_EQ(::mkfifo((dir / "NVUSB_EVENT_G").c_str(), 0600), 0);
  EXPECT_EQ(LockFileEvent::Open(dir.Path(), "NVUSB_EVENT_G", clock), nullptr);
  EXPECT_EQ(LockFileEvent::Open(dir / "missing", "NVUSB_EVENT_H", clock), nullptr);
  EXPECT_EQ(test::ReadFile(dir / "target"), "keep");
}

} // namespace
} // namespace tessavo::scanner
