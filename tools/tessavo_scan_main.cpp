// SPDX-License-Identifier: GPL-3.0-or-later
// tessavo-scan: waits for a page scanned on the handheld scanner and writes it as a picture.
#include "app/IniSettingsStore.h"
#include "base/FileTarget.h"
#include "scanner/linux/LinuxDriveSystem.h"
#include "scansim/client/ScannerPlatform.h"
#include "tools/ScanTool.h"
#include "tools/ScannerAccess.h"

#include <QString>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) try {
  // Ctrl+C, a closed terminal or a SIGTERM must not leave a half-written file behind.
  tessavo::files::RemoveTemporaryFilesOnSignals();
  // The machine's SCSI disks, or the simulated drives that TESSAVO_SCANSIM names.
  const tessavo::scansim::ScannerPlatform platform = tessavo::scansim::MakeScannerPlatform();
  // The desktop program's settings, named after `tessavo` rather than this tool: without
  // --grey or --colour the page is scanned in the colour mode chosen there.
  const tessavo::IniSettingsStore settings(
      tessavo::IniSettingsStore::DefaultFilePath(QStringLiteral("tessavo")));
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  // --grant-access writes udev rules for the machine's own drives only.
  const tessavo::tools::ScannerAccessSystem access = tessavo::tools::MachineScannerAccess();
  const bool machineDrives =
      dynamic_cast<const tessavo::scanner::LinuxDriveSystem*>(platform.drives.get()) != nullptr;
  return tessavo::tools::RunScanTool(arguments,
                                     {*platform.drives, *platform.clock, &settings, std::cout,
                                      std::cerr, machineDrives ? &access : nullptr});
} catch (const std::exception& error) {
  std::cerr << "tessavo-scan: " << error.what() << "\n";
  return tessavo::tools::kScanFailed;
} catch (...) {
  std::cerr << "tessavo-scan: an unknown error\n";
  return tessavo::tools::kScanFailed;
}
