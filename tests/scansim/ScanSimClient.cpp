// A program that runs get-data and set-data loops on the simulated scanner it finds through
// TESSAVO_SCANSIM, for tests with several processes on one scanner.
// Usage: scansim_client LOOPS [GO-FILE]: with GO-FILE, the loops begin once that file exists.
// Exit 0 when every command succeeded, 1 without a scanner, 2 when a
// command failed.
#include "scanner/DriveWalk.h"
#include "scanner/NvUSBTable.h"
#include "scansim/ScannerPlatform.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

int main(int argc, char** argv) {
  using namespace tessavo;
  const int loops = argc > 1 ? std::atoi(argv[1]) : 10;
  scansim::ScannerPlatform platform = scansim::MakeScannerPlatform();
  scanner::NvUSBTable nvusbTable(*platform.drives, *platform.clock);
  nvusbTable.foundScannerSlot = 0;
  scanner::FindScannerDrive(*platform.drives,
                            [&](char letter) { return nvusbTable.OnScannerDriveFound(letter); });
  const int slot = nvusbTable.foundScannerSlot;
  scanner::NvUSB* link = nvusbTable.ForSlot(slot);
  if (link == nullptr || !link->xOpenDrive(scanner::LetterOfSlot(slot))) {
    std::fprintf(stderr, "no scanner in %s\n", platform.description.c_str());
    return 1;
  }
  if (argc > 2) {
    while (!std::filesystem::exists(argv[2]))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  int failed = 0;
  for (int i = 0; i < loops; ++i) {
    std::uint32_t status = 0;
    std::array<std::uint8_t, 255> firmware{};
    const std::uint32_t grey = 3;
    if (!link->NvUSB_VenderCmd_GetData(0, &status, 4)) ++failed;
    if (!link->NvUSB_VenderCmd_GetData(3, firmware.data(), 255)) ++failed;
    if (!link->NvUSB_VenderCmd_SetData(0, &grey, 4)) ++failed;
  }
  std::printf("%d commands, %d failed\n", loops * 3, failed);
  return failed == 0 ? 0 : 2;
}
