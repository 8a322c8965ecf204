// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/StatusWatch.h"

#include "scan/ScanSession.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VendorCommands.h"

#include <utility>

namespace tessavo::scan {

bool StatusWatch::Ask(ScanSession& session,
                      std::function<void(std::optional<std::uint32_t>)> answered) {
  if (*asking_) return false;
  if (session.Slot() < 1 || session.Slot() > scanner::NvUSBTable::kSlots) {
    answered(std::nullopt);
    return true;
  }
  *asking_ = true;
  // The answer may come after the watch is gone: the flag it clears lives as long as it does.
  session.RequestStatus(
      [asking = asking_, answered = std::move(answered)](std::optional<std::uint32_t> status) {
        *asking = false;
        answered(status);
      });
  return true;
}

StatusWatch::Seen StatusWatch::Note(std::optional<std::uint32_t> status,
                                    std::chrono::milliseconds now) {
  if (status) {
    lastAnswer_ = now;
    return IsScanning(status) ? Seen::Scanning : Seen::NotScanning;
  }
  return now - lastAnswer_ >= goneAfter_ ? Seen::Gone : Seen::Silent;
}

bool StatusWatch::IsScanning(std::optional<std::uint32_t> status) {
  return status && *status == scanner::vendor::kStatusScanning;
}

} // namespace tessavo::scan
