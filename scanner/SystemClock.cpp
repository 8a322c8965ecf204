// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/SystemClock.h"

#include <thread>

namespace tessavo::scanner {

std::chrono::milliseconds SystemClock::Now() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

void SystemClock::Sleep(std::chrono::milliseconds duration) {
  // Zero and negative durations return at once.
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

} // namespace tessavo::scanner
