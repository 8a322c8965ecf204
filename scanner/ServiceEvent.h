// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace tessavo::scanner {

// The cross-process service event of one drive letter: a binary semaphore shared by every
// program that talks to that scanner. Holding it is the right to run a vendor service.
class ServiceEvent {
public:
  virtual ~ServiceEvent() = default;

  // Takes the event, waiting at most `limit`. True when it is now held by this object.
  virtual bool Wait(std::chrono::milliseconds limit) = 0;
  // Gives the event back if this object holds it; otherwise does nothing.
  virtual void Signal() = 0;
};

} // namespace tessavo::scanner
