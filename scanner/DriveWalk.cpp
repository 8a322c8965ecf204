// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/DriveWalk.h"

#include "scanner/NvUSBRequest.h"

#include <cerrno>
#include <chrono>

namespace tessavo::scanner {

void FindScannerDrive(DriveSystem& drives, const ScannerDriveCallback& callback) {
  for (const char letter : drives.DriveLetters()) {
    if (drives.GetDriveType(letter) != DriveType::Removable) continue;
    std::unique_ptr<ScsiVolume> volume = drives.OpenVolume(letter);
    if (volume == nullptr) continue;
    ProbeAnswer answer;
    const NvUSBRequest probe = ProbeRequest(answer);
    const bool completed =
        volume->Transmit(BuildCommandBlock(probe), probe.direction, probe.data, probe.length,
                         std::chrono::seconds(kWalkProbeTimeoutSeconds));
    volume.reset(); // closed whether found or not, before the callback runs
    // The answer counts only if the transfer completed.
    if (completed && answer == kScannerSignature && callback(letter) == 0) return;
  }
}

std::vector<VolumeOpenFailure> UnopenedDrives(DriveSystem& drives) {
  std::vector<VolumeOpenFailure> failures;
  for (const char letter : drives.DriveLetters()) {
    if (drives.GetDriveType(letter) != DriveType::Removable) continue;
    // A drive without a recorded failure is left out.
    if (auto failure = drives.LastOpenFailure(letter)) failures.push_back(std::move(*failure));
  }
  return failures;
}

bool RefusedForPermission(const VolumeOpenFailure& failure) {
  return failure.error == EACCES || failure.error == EPERM;
}

int SlotOfLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  // 'A' is 65 and gives 1; 'z' becomes 'Z', 90, and gives 26.
  return letter >= 'A' && letter <= 'Z' ? letter - 64 : 0;
}

char LetterOfSlot(int slot) {
  return slot >= 1 && slot <= 26 ? static_cast<char>(slot + 64) : ' ';
}

} // namespace tessavo::scanner
