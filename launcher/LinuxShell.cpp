#include "launcher/LinuxShell.h"

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <vector>

extern char** environ;

namespace setup {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

// The child changes into `workDir` before it looks at its own path and arguments, so anything
// relative must be settled against the launcher's directory first.
std::string Absolute(const std::string& path) {
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.string();
}

// Starts `argv` (argv[0] searched on PATH when `searchPath`) in `workDir`; returns the child's
// pid, or -1 when it could not be started (missing program, unusable directory).
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workDir, bool searchPath) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (!workDir.empty() && posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int result = searchPath
                         ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                         : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0 ? pid : -1;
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
  if (!dir.empty() && !std::filesystem::is_directory(dir)) return false;
  if (IsExecutableFile(target)) {
    // glibc reports a failed exec from posix_spawn, so a pid means the program runs.
    return Spawn({Absolute(target)}, dir, false) > 0;
  }
  const pid_t opener = Spawn({opener_, Absolute(target)}, dir, true);
  return opener > 0 && ExitedWithZero(opener);
}

void LinuxShell::Explore() {
  std::error_code error;
  const auto here = std::filesystem::current_path(error);
  // Fire and forget: the launcher ends right after, and a file manager started in the
  // foreground must not keep it alive.
  Spawn({opener_, error ? std::string(".") : here.string()}, {}, true);
}

} // namespace setup
