// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tessavo {

// What changed in the page image.
struct PageUpdate {
  // Rows a block of the scan in progress added at the bottom of the page (row 0 at the top: rows
  // Height() - rowsAdded to Height() - 1), every row above as it was when the owner was last
  // told. 0: the page may have changed in any way (an edit, a load, a new scan or page).
  int rowsAdded = 0;
};

// The owner of the scan controller's page: told after every change of the page image, and
// expected to have redrawn from the controller's page before the call returns.
class PageObserver {
public:
  virtual ~PageObserver() = default;
  virtual void OnPageChanged(const PageUpdate& update) = 0;
};

} // namespace tessavo
