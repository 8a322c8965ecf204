#pragma once

#include "scanner/Clock.h"

#include <atomic>

namespace tessavo::scanner {

// Another clock's time, until Cancel: from then on sleeps return at once and Cancelled() is
// true, so that a link waiting for a lock or a device that does not answer gives up soon. The
// program's end cancels its links' clock; it is never taken back. Thread-safe.
class CancellableClock final : public Clock {
public:
  // `inner` must outlive this clock.
  explicit CancellableClock(Clock& inner) : inner_(inner) {}

  std::chrono::milliseconds Now() const override { return inner_.Now(); }
  void Sleep(std::chrono::milliseconds duration) override {
    if (!cancelled_) inner_.Sleep(duration);
  }
  bool Cancelled() const override { return cancelled_; }
  void Cancel() { cancelled_ = true; }

private:
  Clock& inner_;
  std::atomic<bool> cancelled_{false};
};

} // namespace tessavo::scanner
