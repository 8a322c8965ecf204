// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace tessavo {

// The scan controller's poll timer: calls back every period on the thread that started it, until
// stopped. The window gives a precise Qt timer; tools and tests fire it by hand.
class PollTimer {
public:
  virtual ~PollTimer() = default;

  // Starts (or restarts) calling `tick` every `period`.
  virtual void Start(std::chrono::milliseconds period, std::function<void()> tick) = 0;
  // Stops calling back; a stopped timer stays quiet.
  virtual void Stop() = 0;
  virtual bool IsRunning() const = 0;
};

// A poll timer that ticks only when told to: the caller runs the pace (tests tick by hand, the
// command-line scan ticks from its own loop).
class ManualPollTimer final : public PollTimer {
public:
  void Start(std::chrono::milliseconds period, std::function<void()> tick) override {
    period_ = period;
    tick_ = std::move(tick);
    ++starts_;
  }
  void Stop() override { tick_ = nullptr; }
  bool IsRunning() const override { return static_cast<bool>(tick_); }

  // Calls the tick once if the timer runs; false when it does not.
  bool Fire() {
    if (!tick_) return false;
    auto tick = tick_; // the tick may stop or restart the timer
    tick();
    return true;
  }
  std::chrono::milliseconds Period() const { return period_; }
  // How often the timer was started.
  int Starts() const { return starts_; }

private:
  std::function<void()> tick_;
  std::chrono::milliseconds period_{0};
  int starts_ = 0;
};

} // namespace tessavo
