// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/DriveWalk.h"
#include "scanner/NvUSBTable.h"
#include "tests/scanner/LinkFixture.h"

namespace tessavo::scanner {
namespace {

using Discovery = LinkFixture;

// Every scanner the walk reports when the callback always goes on.
std::string WalkAll(DriveSystem& drives) {
  std::string found;
  FindScannerDrive(drives, [&](char letter) {
    found += letter;
    return 1;
  });
  return found;
}

// C differs from a scanner in the last signature byte alone, so a partial match must not count.
TEST_F(Discovery, WalkProbesRemovableDrivesInOrderAndTheProgramStopsAtTheFirstScanner) {
  drives.AddDisk('A', DriveType::Fixed);
  drives.AddDisk('B', DriveType::Removable); // answers without data: a zero answer
  drives.AddScanner('C').SetSignature({'N', 'O', 'V', 'B'});
  drives.AddScanner('D');
  drives.AddScanner('F');

  EXPECT_EQ(WalkAll(drives), "DF");
  EXPECT_EQ(drives.VolumesOpened('A'), 0) << "a fixed disk is never opened";
  EXPECT_EQ(drives.VolumesOpened('B'), 1);
  for (char letter : {'B', 'C', 'D', 'F'}) EXPECT_EQ(drives.VolumesOpen(letter), 0) << letter;

  NvUSBTable nvusbTable(drives, clock);
  nvusbTable.foundScannerSlot = 0;
  FindScannerDrive(drives, [&](char letter) { return nvusbTable.OnScannerDriveFound(letter); });
  EXPECT_EQ(nvusbTable.foundScannerSlot, 4);
  // The single opening of F comes from WalkAll above; the second walk adds none.
  EXPECT_EQ(drives.VolumesOpened('F'), 1) << "the walk stopped at D";
  // One probe comes from each of the two walks.
  EXPECT_EQ(drives.Scanner('D')->RequestNames(), std::vector<std::string>(2, "probe"))
      << "probes only: no service is taken";
}

TEST_F(Discovery, DriveALooksLikeEveryOtherDrive) {
  drives.AddScanner('A');
  NvUSBTable nvusbTable(drives, clock);
  FindScannerDrive(drives, [&](char letter) { return nvusbTable.OnScannerDriveFound(letter); });
  EXPECT_EQ(nvusbTable.foundScannerSlot, 1);
  EXPECT_TRUE(nvusbTable[0].xOpenDrive('A'));
}

// Slots count from 1 and the table from 0, so slot 26 is element 25. Slot 0 and a blank letter
// stand for no drive.
TEST_F(Discovery, SlotNumbersAndTheTable) {
  EXPECT_EQ(SlotOfLetter('E'), 5);
  EXPECT_EQ(SlotOfLetter('e'), 5);
  EXPECT_EQ(SlotOfLetter('Z'), 26);
  EXPECT_EQ(SlotOfLetter('1'), 0);
  EXPECT_EQ(LetterOfSlot(5), 'E');
  EXPECT_EQ(LetterOfSlot(0), ' ');
  EXPECT_EQ(LetterOfSlot(27), ' ');
  NvUSBTable nvusbTable(drives, clock);
  EXPECT_EQ(nvusbTable.ForSlot(0), nullptr);
  EXPECT_EQ(nvusbTable.ForSlot(27), nullptr);
  EXPECT_EQ(nvusbTable.ForSlot(26), &nvusbTable[25]);
  EXPECT_EQ(nvusbTable[4].DriveLetter(), ' ');
  EXPECT_FALSE(nvusbTable[4].IsOpen());
  EXPECT_EQ(nvusbTable[4].Timeout(), 15U);
}

// The reply takes 5 seconds: too long for the walk, which gives up after exactly 2 on the virtual
// clock, but well within the link's 15.
TEST_F(Discovery, TheWalkGivesASlowDriveTwoSecondsAndTheLinkFifteen) {
  drives.AddScanner('E').SetReplyDelay(std::chrono::seconds(5));
  const auto start = clock.Now();
  EXPECT_EQ(WalkAll(drives), "");
  EXPECT_EQ(clock.Now() - start, std::chrono::seconds(2));
  NvUSB link(drives, clock);
  EXPECT_TRUE(link.xOpenDrive('E'));
}

// Unlike SlotOfLetter, xOpenDrive takes capitals only; '@' is the character just before 'A'.
TEST_F(Discovery, OpenDriveChecksTheLetterAndTheKindBeforeTouchingTheDrive) {
  drives.AddScanner('E');
  drives.AddDisk('C', DriveType::Fixed);
  NvUSB link(drives, clock);
  EXPECT_FALSE(link.xOpenDrive('e'));
  EXPECT_FALSE(link.xOpenDrive('@'));
  EXPECT_FALSE(link.xOpenDrive('C'));
  EXPECT_FALSE(link.xOpenDrive('Q')); // no such drive
  EXPECT_EQ(drives.VolumesOpened('E') + drives.VolumesOpened('C'), 0);
  EXPECT_FALSE(link.IsOpen());
}

// Three ways to fail after the volume is open: a wrong answer, a disk that is no scanner, and an
// unplugged device. In each, the volume is opened once and none stays open.
TEST_F(Discovery, OpenDriveRefusesAnythingButTheSignatureAndClosesTheVolume) {
  drives.AddScanner('E').SetSignature({0, 0, 0, 0});
  drives.AddDisk('F', DriveType::Removable);
  drives.AddScanner('G').Unplug(0);
  NvUSB link(drives, clock);
  for (char letter : {'E', 'F', 'G'}) {
    EXPECT_FALSE(link.xOpenDrive(letter)) << letter;
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(drives.VolumesOpen(letter), 0) << letter;
    EXPECT_EQ(drives.VolumesOpened(letter), 1) << letter;
  }
  EXPECT_FALSE(link.HasEvent());
  EXPECT_EQ(link.DriveLetter(), ' ');
}

TEST_F(Discovery, RepeatedOpensKeepOneVolumeAndTheSameEvent) {
  drives.AddScanner('E');
  NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));
  ASSERT_TRUE(link.xOpenDrive('E'));
  // The second open takes a new volume and gives up the old one, but reuses the event.
  EXPECT_EQ(drives.VolumesOpened('E'), 2);
  EXPECT_EQ(drives.VolumesOpen('E'), 1);
  EXPECT_EQ(drives.EventsOpened(), 1);
  EXPECT_EQ(link.DriveLetter(), 'E');
  EXPECT_TRUE(link.HasEvent());

  // A failed probe drops the volume but keeps the event.
  drives.Scanner('E')->Unplug(0);
  EXPECT_FALSE(link.xOpenDrive('E'));
  EXPECT_EQ(drives.VolumesOpen('E'), 0);
  EXPECT_TRUE(link.HasEvent());
}

TEST_F(Discovery, AnOpenOfADriveNoLongerRemovableLetsTheOldVolumeGo) {
  drives.AddScanner('E');
  NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));
  // Unplugged, and the letter now names a fixed disk or nothing at all.
  drives.RemoveDrive('E');
  EXPECT_FALSE(link.xOpenDrive('E'));
  EXPECT_FALSE(link.IsOpen());

  drives.AddScanner('F');
  ASSERT_TRUE(link.xOpenDrive('F'));
  drives.RemoveDrive('F');
  drives.AddDisk('F', DriveType::Fixed);
  EXPECT_FALSE(link.xOpenDrive('F'));
  EXPECT_FALSE(link.IsOpen());
  // F was opened above as a scanner; the count starts afresh with the disk that replaced it.
  EXPECT_EQ(drives.VolumesOpened('F'), 0) << "a fixed disk is never opened";
}

// Reconnecting searches the drives again: the fixed disk C stays unopened, and D is not left open.
// The event belongs to a letter, so a second one is opened for G.
TEST_F(Discovery, ReconnectFollowsTheScannerToAnotherLetterAndTradesTheEvent) {
  drives.AddDisk('C', DriveType::Fixed);
  drives.AddDisk('D', DriveType::Removable);
  drives.AddScanner('E');
  NvUSB link(drives, clock);
  ASSERT_TRUE(link.xOpenDrive('E'));

  drives.MoveScanner('E', 'G');
  ASSERT_TRUE(link.xReconnect());
  EXPECT_EQ(link.DriveLetter(), 'G');
  EXPECT_EQ(drives.EventsOpened(), 2);
  EXPECT_EQ(drives.VolumesOpen('G'), 1);
  EXPECT_EQ(drives.VolumesOpen('D'), 0);
  EXPECT_EQ(drives.VolumesOpened('C'), 0);
  // The presence check on the old letter now fails.
  NvUSB other(drives, clock);
  EXPECT_FALSE(other.xOpenDrive('E'));

  drives.RemoveDrive('G');
  // With no scanner left on any drive, the link ends closed and does not keep its old volume.
  EXPECT_FALSE(link.xReconnect());
  EXPECT_FALSE(link.IsOpen());
}

} // namespace
} // namespace tessavo::scanner
