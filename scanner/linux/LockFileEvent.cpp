// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/linux/LockFileEvent.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessavo::scanner {
namespace {

constexpr std::chrono::milliseconds kPollStep{5};

// Opens an existing lock file, or creates it when there is none. Opening without O_CREAT first
// matters: in a sticky world-writable folder the kernel refuses O_CREAT on another user's file.
int OpenLockFile(const std::filesystem::path& path) {
  constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
      fd = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
      if (fd < 0 && errno == EEXIST) continue; // somebody else created it just now
      // The umask must not keep other users out of the event.
      if (fd >= 0) ::fchmod(fd, 0666);
    }
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

} // namespace

std::unique_ptr<LockFileEvent> LockFileEvent::Open(const std::filesystem::path& folder,
                                                   const std::string& name, Clock& clock) {
  const int fd = OpenLockFile(folder / name);
  if (fd < 0) return nullptr;
  const int waitFd = OpenLockFile(folder / (name + ".wait"));
  if (waitFd < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<LockFileEvent>(new LockFileEvent(fd, waitFd, clock));
}

std::unique_ptr<LockFileEvent> LockFileEvent::OpenSystemWide(const std::string& name,
                                                             Clock& clock) {
  for (const auto& folder : ServiceEventFolders()) {
    if (auto event = Open(folder, name, clock)) return event;
  }
  return nullptr;
}

LockFileEvent::~LockFileEvent() {
  ::close(fd_); // also gives the lock back
  ::close(waitFd_);
}

bool LockFileEvent::TryLock() {
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  held_ = true;
  return true;
}

bool LockFileEvent::OthersWaiting() {
  if (::flock(waitFd_, LOCK_EX | LOCK_NB) != 0) return true;
  ::flock(waitFd_, LOCK_UN);
  return false;
}

bool LockFileEvent::Wait(std::chrono::milliseconds limit) {
  const bool othersFirst = OthersWaiting();
  if (!othersFirst && TryLock()) return true;
  const auto deadline = clock_.Now() + limit;
  // Waiters share the wait mark; only the instant checks above take it alone. The mark is only
  // ever tried, never waited for: the file is writable by everybody, and whoever holds it alone
  // for long (another user, or a program stopped between the checks) must not stretch a wait
  // past its limit. A waiter that cannot mark itself still waits, just without precedence.
  bool marked = false;
  // Whoever was waiting already gets the first chance at the event.
  bool yield = othersFirst;
  for (;;) {
    if (!marked) marked = ::flock(waitFd_, LOCK_SH | LOCK_NB) == 0;
    if (!yield && TryLock()) break;
    yield = false;
    const auto now = clock_.Now();
    if (now >= deadline) break;
    clock_.Sleep(std::min(kPollStep, deadline - now));
  }
  if (marked) ::flock(waitFd_, LOCK_UN);
  return held_;
}

void LockFileEvent::Signal() {
  if (!held_) return;
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

std::vector<std::filesystem::path> ServiceEventFolders() {
  // Fixed folders, never the temporary folder of the environment: two programs that each
  // follow their own TMPDIR would lock different files and no longer exclude each other.
  return {"/run/lock", "/tmp"};
}

std::string ServiceEventName(char letter) {
  std::string name = "NVUSB_EVENT__";
  name.back() = letter;
  return name;
}

} // namespace tessavo::scanner
