// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/VirtualClock.h"

namespace tessavo::scanner {

std::chrono::milliseconds VirtualClock::Now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void VirtualClock::Sleep(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  if (duration.count() > 0) {
    now_ += duration;
    slept_ += duration;
  }
  // Counted even for a zero or negative duration, which leaves the time and the slept total alone.
  ++sleeps_;
}

void VirtualClock::Advance(std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  if (duration.count() > 0) now_ += duration;
}

std::uint64_t VirtualClock::Sleeps() const {
  std::lock_guard lock(mutex_);
  return sleeps_;
}

std::chrono::milliseconds VirtualClock::SleptFor() const {
  std::lock_guard lock(mutex_);
  return slept_;
}

} // namespace tessavo::scanner
