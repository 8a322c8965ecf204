// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/QtPollTimer.h"

namespace tessavo {

QtPollTimer::QtPollTimer() {
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] {
    auto tick = tick_; // the tick may stop or restart the timer
    if (tick) tick();
  });
}

void QtPollTimer::Start(std::chrono::milliseconds period, std::function<void()> tick) {
  tick_ = std::move(tick);
  timer_.start(period);
}

void QtPollTimer::Stop() {
  timer_.stop();
  tick_ = nullptr;
}

} // namespace tessavo
