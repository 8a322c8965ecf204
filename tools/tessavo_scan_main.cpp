// tessavo-scan: waits for a page scanned on the handheld scanner and writes it as a picture.
#include "app/IniSettingsStore.h"
#include "scansim/ScannerPlatform.h"
#include "tools/ScanTool.h"

#include <QString>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // The machine's SCSI disks, or the simulated drives that TESSAVO_SCANSIM names.
  const tessavo::scansim::ScannerPlatform platform = tessavo::scansim::MakeScannerPlatform();
  // The desktop program's settings, named after `tessavo` rather than this tool: without
  // --grey or --colour the page is scanned in the colour mode chosen there.
  const tessavo::IniSettingsStore settings(
      tessavo::IniSettingsStore::DefaultFilePath(QStringLiteral("tessavo")));
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return tessavo::tools::RunScanTool(
      arguments, {*platform.drives, *platform.clock, &settings, std::cout, std::cerr});
}
