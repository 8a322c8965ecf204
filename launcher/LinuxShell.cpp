// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/LinuxShell.h"

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

extern char** environ;

namespace setup {
namespace {

// A file we may execute that is a program: an ELF file or a script naming its interpreter. The
// execute bit alone says little: vfat, exFAT and many ISO mounts give it to every file.
bool IsProgram(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      ::access(path.c_str(), X_OK) != 0)
    return false;
  std::ifstream file(path, std::ios::binary);
  char start[4] = {};
  file.read(start, sizeof start);
  const std::string_view read(start, static_cast<std::size_t>(file.gcount()));
  return read == "\177ELF" || read.substr(0, 2) == "#!";
}

// The child changes into `workDir` before it looks at its own path and arguments, so anything
// relative must be settled against the launcher's directory first.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

// Starts `argv` (argv[0] searched on PATH when `searchPath`) in `workDir`; returns the child's
// pid, or -1 when it could not be started (missing program, unusable directory, not a program
// this machine runs), with the reason in `error`.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workDir, bool searchPath,
            int& error) {
  posix_spawn_file_actions_t actions;
  error = posix_spawn_file_actions_init(&actions);
  if (error != 0) return -1;
  if (!workDir.empty()) {
    error = posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    if (error != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
  }
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // glibc reports a failed exec from posix_spawn, so a pid means the program runs.
  error = searchPath ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                     : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

bool ExitedWithZero(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

LinuxShell::LinuxShell(std::string opener) : opener_(std::move(opener)) {}

bool LinuxShell::Open(const std::string& target, const std::string& workDir) {
  // An empty target names nothing; the opener would only print its usage.
  if (target.empty()) return false;
  const std::string dir = workDir.empty() ? std::string() : Absolute(workDir);
  // A folder that cannot be looked at (a name too long, say) is as good as missing.
  std::error_code noFolder;
  if (!dir.empty() && !std::filesystem::is_directory(dir, noFolder)) return false;
  int error = 0;
  if (IsProgram(target)) {
    if (Spawn({Absolute(target)}, dir, false, error) > 0) return true;
    // Only looks like a program (built for another machine, say): perhaps the opener knows it.
    if (error != ENOEXEC) return false;
  }
  const pid_t opener = Spawn({opener_, Absolute(target)}, dir, true, error);
  return opener > 0 && ExitedWithZero(opener);
}

void LinuxShell::Explore(const std::string& folder) {
  std::string shown = folder.empty() ? std::string() : Absolute(folder);
  if (shown.empty()) {
    std::error_code error;
    const auto here = std::filesystem::current_path(error);
    shown = error ? std::string(".") : here.string();
  }
  // Fire and forget: the launcher ends right after, and a file manager started in the
  // foreground must not keep it alive.
  int notStarted = 0;
  Spawn({opener_, shown}, {}, true, notStarted);
}

} // namespace setup
