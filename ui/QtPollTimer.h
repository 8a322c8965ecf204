// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scan/PollTimer.h"

#include <QTimer>

namespace tessavo {

// The scan controller's poll on the window's event loop: a precise timer, so the 10 ms period
// is kept as closely as the loop allows.
class QtPollTimer final : public PollTimer {
public:
  QtPollTimer();
  void Start(std::chrono::milliseconds period, std::function<void()> tick) override;
  void Stop() override;
  bool IsRunning() const override { return timer_.isActive(); }

private:
  QTimer timer_;
  std::function<void()> tick_;
};

} // namespace tessavo
