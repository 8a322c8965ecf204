// tessavo-scan: waits for a page scanned on the handheld scanner and writes it as a picture.
#include "scansim/ScannerPlatform.h"
#include "tools/ScanTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // The machine's SCSI disks, or the simulated drives that TESSAVO_SCANSIM names.
  const tessavo::scansim::ScannerPlatform platform = tessavo::scansim::MakeScannerPlatform();
  // The program's settings store joins here once the application shell provides it; until
  // then the scan colour is colour unless --grey says otherwise.
  const tessavo::SettingsStore* settings = nullptr;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return tessavo::tools::RunScanTool(
      arguments, {*platform.drives, *platform.clock, settings, std::cout, std::cerr});
}
