// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/client/ScannerPlatform.h"

#include "scanner/SystemClock.h"
#include "scanner/linux/LinuxDriveSystem.h"
#include "scansim/client/SocketDrives.h"

#include <cstdlib>

namespace tessavo::scansim {

ScannerPlatform MakeScannerPlatform() {
  ScannerPlatform platform;
  platform.clock = std::make_unique<scanner::SystemClock>();
  const char* folder = std::getenv("TESSAVO_SCANSIM");
  if (folder != nullptr && *folder != '\0') {
    platform.drives = std::make_unique<SocketDrives>(folder, *platform.clock);
    platform.description = std::string("simulated drives in ") + folder;
  } else {
    platform.drives = std::make_unique<scanner::LinuxDriveSystem>(*platform.clock);
    platform.description = "SCSI disks";
  }
  return platform;
}

} // namespace tessavo::scansim
