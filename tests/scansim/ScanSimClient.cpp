// SPDX-License-Identifier: GPL-3.0-or-later
// A program that runs get-data and set-data loops on the simulated scanner it finds through
// TESSAVO_SCANSIM, for tests with several processes on one scanner.
// Usage: scansim_client LOOPS [SYNC-DIR NAME PEER]: with a sync folder, the loops begin once the
// file "go" is there; after the first loop the client leaves the file NAME and waits for PEER's,
// so that two clients are sure to run the rest of their loops at the same time.
// Exit 0 when every command succeeded, 1 without a scanner, 2 when a command failed, 3 when the
// peer never came.
#include "scanner/DriveWalk.h"
#include "scanner/NvUSBTable.h"
#include "scansim/client/ScannerPlatform.h"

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
  const bool synced = argc > 4;
  const auto waitFor = [](const std::filesystem::path& file) {
    for (int i = 0; i < 60000 && !std::filesystem::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::filesystem::exists(file);
  };
  if (synced && !waitFor(std::filesystem::path(argv[2]) / "go")) return 3;
  int failed = 0;
  for (int i = 0; i < loops; ++i) {
    if (synced && i == 1) {
      std::FILE* mark = std::fopen((std::filesystem::path(argv[2]) / argv[3]).c_str(), "w");
      if (mark != nullptr) std::fclose(mark);
      if (!waitFor(std::filesystem::path(argv[2]) / argv[4])) return 3;
    }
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
