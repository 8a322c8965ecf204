#include "scanner/SystemClock.h"
#include "scanner/linux/LinuxDriveSystem.h"
#include "tools/ScanTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  tessavo::scanner::SystemClock clock;
  tessavo::scanner::LinuxDriveSystem drives(clock);
  // The program's settings store joins here once the application shell provides it; until
  // then the scan colour is colour unless --grey says otherwise.
  const tessavo::SettingsStore* settings = nullptr;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  return tessavo::tools::RunScanTool(arguments, {drives, clock, settings, std::cout, std::cerr});
}
