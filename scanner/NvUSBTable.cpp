// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/NvUSBTable.h"

namespace tessavo::scanner {

NvUSBTable::NvUSBTable(DriveSystem& drives, Clock& clock) : drives_(drives) {
  links_.reserve(kSlots);
  for (int i = 0; i < kSlots; ++i) links_.push_back(std::make_unique<NvUSB>(drives, clock));
}

NvUSB* NvUSBTable::ForSlot(int slot) {
  if (slot < 1 || slot > kSlots) return nullptr;
  // Slot 1 is element 0 and slot 26 is element 25.
  return links_[static_cast<std::size_t>(slot - 1)].get();
}

void NvUSBTable::SetDeadline(std::optional<std::chrono::milliseconds> deadline) {
  for (const auto& link : links_) link->SetDeadline(deadline);
}

int NvUSBTable::OnScannerDriveFound(char letter) {
  foundScannerSlot = static_cast<std::uint8_t>(SlotOfLetter(letter));
  return 0;
}

} // namespace tessavo::scanner
