#include "scanner/DriveWalk.h"

#include "scanner/NvUSBRequest.h"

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
    if (completed && answer == kScannerSignature && callback(letter) == 0) return;
  }
}

int SlotOfLetter(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter - 64 : 0;
}

char LetterOfSlot(int slot) {
  return slot >= 1 && slot <= 26 ? static_cast<char>(slot + 64) : ' ';
}

} // namespace tessavo::scanner
