// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/Shell.h"

#include <cstddef>
#include <functional>
#include <string>

namespace setup {

// The installation medium's launcher: opens the target named by "path" in section "EXEC" of the
// INI file named after its own executable, or shows a file manager on the executable's folder
// when that fails. A relative target lies in the executable's folder, wherever the launcher was
// started from.
class CSetupApp {
public:
  // Reads the profile value into a buffer of the given number of characters.
  using ProfileRead = std::function<std::string(std::size_t bufferChars)>;

  // `executablePath` is the launcher's own full path; `shell` is borrowed for the run.
  CSetupApp(std::string executablePath, Shell& shell);

  // The whole run: read the target, open it, fall back to a file manager, also when reading or
  // opening throws. Always true.
  bool InitInstance();

  // "<folder of the executable>/<its name without extension>.ini".
  static std::string ConfigPathFor(const std::string& executablePath);

  // Reads with a buffer of 1000 characters; when something came back, reads again with 2000 and
  // doubles the buffer while each read is longer than the one before. The last read is the value.
  static std::string ReadTarget(const ProfileRead& read);

  // `target` as found from `folder` (the launcher's own): a relative target is put under it, an
  // absolute or empty one stays as it is.
  static std::string ResolveTarget(const std::string& target, const std::string& folder);

  // The target without its last component: "" when it has no slash, "/" for a file in the root.
  static std::string WorkingDirectoryOf(const std::string& target);

private:
  std::string executablePath_;
  Shell& shell_;
};

} // namespace setup
