// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/DriveWalk.h"
#include "scanner/NvUSB.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessavo::scanner {

// The program's 26 link objects, one per drive letter: element i belongs to slot i + 1 (letter
// 'A' + i), and a slot's commands always go through its element. A program builds one table, the
// `nvusbTable`, when it starts, and hands it to whoever talks to the scanner.
//
//   NvUSBTable nvusbTable(drives, clock);
//   nvusbTable.foundScannerSlot = 0;
//   FindScannerDrive(nvusbTable.Drives(),
//                    [&](char letter) { return nvusbTable.OnScannerDriveFound(letter); });
//   if (NvUSB* link = nvusbTable.ForSlot(nvusbTable.foundScannerSlot)) ...
class NvUSBTable {
public:
  static constexpr int kSlots = 26;

  // The drive system and clock must outlive the table.
  NvUSBTable(DriveSystem& drives, Clock& clock);

  // Element `index` (0..25), for slot index + 1.
  NvUSB& operator[](std::size_t index) { return *links_.at(index); }
  // The element of `slot`, or null for 0 and slots above 26.
  NvUSB* ForSlot(int slot);
  DriveSystem& Drives() { return drives_; }
  // Gives every element the deadline of NvUSB::SetDeadline.
  void SetDeadline(std::optional<std::chrono::milliseconds> deadline);

  // Slot of the scanner the last walk found with OnScannerDriveFound; 0 when none.
  std::uint8_t foundScannerSlot = 0;
  // The program's walk callback: stores the slot of `letter` in foundScannerSlot and returns 0,
  // so the walk stops at the first scanner.
  int OnScannerDriveFound(char letter);

private:
  DriveSystem& drives_;
  std::vector<std::unique_ptr<NvUSB>> links_;
};

} // namespace tessavo::scanner
