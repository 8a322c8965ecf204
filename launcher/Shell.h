// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace setup {

// What the launcher asks of the desktop. The real one starts programs and the desktop's opener;
// tests put a recorder in its place.
class Shell {
public:
  virtual ~Shell() = default;

  // Opens `target` with `workDir` as its working directory ("" = the launcher's own).
  // True when the target was started, or the opener took it.
  virtual bool Open(const std::string& target, const std::string& workDir) = 0;

  // Shows a file-manager window on `folder` (the launcher's own; "" = its current directory).
  // Fire and forget.
  virtual void Explore(const std::string& folder) = 0;
};

} // namespace setup
