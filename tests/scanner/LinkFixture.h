// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A host link to simulated drives, running on a virtual clock.

#include "base/Trace.h"
#include "scanner/NvUSB.h"
#include "scanner/VirtualClock.h"
#include "scansim/SimulatedDrives.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tessavo::scanner {

class LinkFixture : public ::testing::Test {
protected:
  // Requests the device `letter` saw with this name.
  static long CountOf(const std::vector<std::string>& names, const std::string& name) {
    return std::count(names.begin(), names.end(), name);
  }
  // Opens `link` on the scanner of `letter` and forgets the requests of the probe.
  void Bind(NvUSB& link, char letter) {
    ASSERT_TRUE(link.xOpenDrive(letter));
    drives.Scanner(letter)->ClearRequests();
    traces.Clear();
  }
  // True when nobody holds the service event of `letter`.
  bool EventFree(char letter) { return drives.TakeServiceEvent(letter) != nullptr; }

  VirtualClock clock;
  test::TempDir events;
  scansim::SimulatedDrives drives{clock, events.Path()};
  TraceCapture traces;
};

} // namespace tessavo::scanner
