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
  if (auto event = Open("/run/lock", name, clock)) return event;
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  return Open(error ? std::filesystem::path("/tmp") : temp, name, clock);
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
  ::flock(waitFd_, LOCK_SH); // waiters share it; only the instant checks above take it alone
  // Whoever was waiting already gets the first chance at the event.
  bool yield = othersFirst;
  for (;;) {
    if (!yield && TryLock()) break;
    yield = false;
    const auto now = clock_.Now();
    if (now >= deadline) break;
    clock_.Sleep(std::min(kPollStep, deadline - now));
  }
  ::flock(waitFd_, LOCK_UN);
  return held_;
}

void LockFileEvent::Signal() {
  if (!held_) return;
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

std::string ServiceEventName(char letter) {
  std::string name = "NVUSB_EVENT__";
  name.back() = letter;
  return name;
}

} // namespace tessavo::scanner
