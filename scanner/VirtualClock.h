// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/Clock.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace tessavo::scanner {

// Time that only moves when someone sleeps or advances it, for tests: a one-minute protocol wait
// costs no real time. Thread-safe.
class VirtualClock final : public Clock {
public:
  std::chrono::milliseconds Now() const override;
  // Advances the time by `duration` at once and counts the sleep.
  void Sleep(std::chrono::milliseconds duration) override;

  // Moves the time forward without counting a sleep.
  void Advance(std::chrono::milliseconds duration);
  // Sleeps taken so far, and their total length.
  std::uint64_t Sleeps() const;
  std::chrono::milliseconds SleptFor() const;

private:
  mutable std::mutex mutex_;
  std::chrono::milliseconds now_{0};
  std::chrono::milliseconds slept_{0};
  std::uint64_t sleeps_ = 0;
};

} // namespace tessavo::scanner
