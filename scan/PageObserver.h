// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tessavo {

// The owner of the scan controller's page: told after every change of the page image, and
// expected to have redrawn from the controller's pixel fields before the call returns.
class PageObserver {
public:
  virtual ~PageObserver() = default;
  virtual void OnPageChanged() = 0;
};

} // namespace tessavo
