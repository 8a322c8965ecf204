// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace tessavo::scanner {

// Time as the scanner link sees it: every wait and sleep of the link goes through here, so tests
// run the minute-long protocol loops in virtual time.
class Clock {
public:
  virtual ~Clock() = default;

  // Monotonic time since an arbitrary start.
  virtual std::chrono::milliseconds Now() const = 0;
  // Blocks the caller for `duration` (a virtual clock only advances).
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

} // namespace tessavo::scanner
