// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "launcher/Shell.h"

#include <string>

namespace setup {

// The desktop as a Linux launcher sees it. A target that is a program (an executable ELF file, or
// an executable script starting with "#!") is started directly, without a shell or arguments, in
// the working directory asked for; anything else, and a program this machine cannot run (ENOEXEC),
// is handed to the desktop's opener (xdg-open) running in that directory, and counts as opened
// when the opener exits 0. Neither waits for the target itself. Throws nothing but bad_alloc.
class LinuxShell final : public Shell {
public:
  // `opener` is the program that opens documents and folders; it is looked up on PATH.
  explicit LinuxShell(std::string opener = "xdg-open");

  bool Open(const std::string& target, const std::string& workDir) override;
  void Explore(const std::string& folder) override;

private:
  std::string opener_;
};

} // namespace setup
