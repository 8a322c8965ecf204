// SPDX-License-Identifier: GPL-3.0-or-later
// setup: the installation medium's launcher. Opens what setup.ini beside it names.
#include "launcher/LinuxShell.h"
#include "launcher/SetupApp.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// The launcher's own full path however it was started, so it finds its configuration beside it.
std::string OwnExecutablePath(const char* argv0) {
  std::string buffer(4096, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return argv0 != nullptr ? argv0 : "setup";
    if (static_cast<size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<size_t>(length));
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

} // namespace

int main(int /*argc*/, char** argv) try {
  setup::LinuxShell shell;
  setup::CSetupApp app(OwnExecutablePath(argv[0]), shell);
  app.InitInstance();
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "setup: %s\n", error.what());
  return EXIT_FAILURE;
} catch (...) {
  std::fprintf(stderr, "setup: an unknown error\n");
  return EXIT_FAILURE;
}
