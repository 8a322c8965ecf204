// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tessavo {

// What the main page is doing.
enum class PageMode {
  Idle = 0,     // no page yet
  Scanning = 1, // the scanner is sending a page
  Loading = 2,  // a picture file is being chosen or read
  Ready = 3,    // a page is shown and can be edited and exported
  Trimming = 4, // the user marks the part of the page to keep
};

} // namespace tessavo
