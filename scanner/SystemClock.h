// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/Clock.h"

namespace tessavo::scanner {

// Real time: the steady clock and a real sleep.
class SystemClock final : public Clock {
public:
  std::chrono::milliseconds Now() const override;
  void Sleep(std::chrono::milliseconds duration) override;
};

} // namespace tessavo::scanner
