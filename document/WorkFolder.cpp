// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/WorkFolder.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace tessavo::document {

std::string DefaultWorkFolder() {
  // XDG_STATE_HOME counts only as an absolute path; a relative one is ignored, as desktops do.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/Tessavo/document";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/Tessavo/document";
  return {};
}

int MakePrivateFolder(const std::string& folder) {
  if (folder.empty()) return ENOENT;
  const std::filesystem::path path(folder);
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return error.value();
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat found {};
  if (::lstat(folder.c_str(), &found) != 0) return errno;
  if (!S_ISDIR(found.st_mode) || found.st_uid != ::geteuid()) return EPERM;
  if ((found.st_mode & 07777) != 0700) {
    if (::chmod(folder.c_str(), 0700) != 0) return errno;
    // Checked again: between lstat and chmod the name may have been given to something else.
    if (::lstat(folder.c_str(), &found) != 0) return errno;
    if (!S_ISDIR(found.st_mode) || found.st_uid != ::geteuid() || (found.st_mode & 07777) != 0700)
      return EPERM;
  }
  return 0;
}

} // namespace tessavo::document
