// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/Clock.h"
#include "scanner/DriveSystem.h"

#include <memory>
#include <string>

namespace tessavo::scansim {

// What a program's scanner link runs on: its drive system and its clock, chosen once at start.
struct ScannerPlatform {
  std::unique_ptr<scanner::Clock> clock;
  std::unique_ptr<scanner::DriveSystem> drives;
  // Where the drives come from, for the program's messages: "SCSI disks" or "simulated drives in
  // DIR".
  std::string description;
};

// The platform the environment asks for: the drives that tessavo-scansim serves in the folder
// named by TESSAVO_SCANSIM when it is set and not empty, else the machine's SCSI disks. Both on
// real time.
//
//   ScannerPlatform platform = MakeScannerPlatform();
//   scanner::NvUSBTable nvusbTable(*platform.drives, *platform.clock);
ScannerPlatform MakeScannerPlatform();

} // namespace tessavo::scansim
