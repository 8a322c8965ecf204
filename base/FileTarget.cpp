// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileTarget.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include <pthread.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessavo::files {
namespace {

// Names stay well below the 255 bytes a file name may have.
constexpr std::size_t kMaxNameStem = 100;

std::string RandomTag() {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kDigits - 2);
  std::string tag;
  for (int n = 0; n < 8; ++n) tag += kDigits[pick(random)];
  return tag;
}

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// A new file `<folder>/.<name>.XXXXXXXX<suffix>` of its own, the path in `path`: the
// descriptor, or -1 with errno set.
int CreateUniqueFile(const std::string& folder, const std::string& name, const std::string& suffix,
                     mode_t mode, std::string& path) {
  // Appended piece by piece: for "." + std::string GCC 12 at -O3 reports an overlapping copy
  // that cannot happen (-Wrestrict).
  std::string stem = folder;
  stem += "/.";
  stem.append(name, 0, kMaxNameStem);
  stem += '.';
  for (int attempt = 0;; ++attempt) {
    path = stem + RandomTag() + suffix;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST || attempt > 100) return fd;
  }
}

// The file a chain of links ends at, each link read relative to its own folder; one that leads
// nowhere still names the file it would make.
std::string FileBehindLinks(const std::string& path) {
  std::filesystem::path target = path;
  std::error_code error;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, error); ++hops) {
    const auto next = std::filesystem::read_symlink(target, error);
    if (error) break;
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target.string();
}

void SyncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// The remembered files, in storage a signal handler may read: a slot is free (0), being
// changed (1) or holds a path (2).
struct Slot {
  std::atomic<int> state{0};
  char path[PATH_MAX] = {};
};
std::array<Slot, 64> slots;
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RemoveAndEnd(int signal) {
  const int savedErrno = errno;
  for (Slot& slot : slots)
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
  // Ends by the signal itself, so whoever waits for the program sees why it ended; the signal
  // stays blocked until the handler returns.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  ::raise(signal);
  errno = savedErrno;
}

} // namespace

TargetKind KindOfTarget(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return TargetKind::New;
  if (S_ISREG(info.st_mode)) return TargetKind::Regular;
  if (S_ISDIR(info.st_mode)) return TargetKind::Folder;
  return TargetKind::Special;
}

int CopyIntoTarget(const std::string& from, const std::string& target) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  // O_NOCTTY: a terminal named as the target must not become the controlling one.
  const int out = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (out < 0) {
    const int failure = errno;
    ::close(in);
    return failure;
  }
  // A reader that went away is a failure to report, not a reason to end the program: SIGPIPE
  // stays blocked on this thread while it writes, and one it raised is taken back.
  sigset_t pipeSignal;
  ::sigemptyset(&pipeSignal);
  ::sigaddset(&pipeSignal, SIGPIPE);
  sigset_t pending;
  ::sigpending(&pending);
  const bool pendingBefore = ::sigismember(&pending, SIGPIPE) == 1;
  sigset_t previousMask;
  ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
  int failure = 0;
  std::array<char, 65536> buffer{};
  while (failure == 0) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno != EINTR) failure = errno;
      continue;
    }
    if (got == 0) break;
    failure = WriteAll(out, buffer.data(), static_cast<std::size_t>(got));
  }
  ::close(in);
  if (::close(out) != 0 && failure == 0 && errno != EINTR) failure = errno;
  if (failure == EPIPE && !pendingBefore) {
    const timespec now{0, 0};
    while (::sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return failure;
}

PathFault FaultOnThePath(const std::string& path) {
  struct stat found {};
  if (::stat(path.c_str(), &found) == 0) return PathFault::None;
  switch (errno) {
  case ELOOP:
    return PathFault::LinkLoop;
  case EACCES:
    return PathFault::NoAccess;
  case ENOTDIR:
    return PathFault::NotAFolder;
  default:
    return PathFault::None;
  }
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit) {
  // Without O_NONBLOCK opening a FIFO waits for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> content;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) <= limit) {
    content.emplace();
    // The size may change while it is read: what is read, not what was stat'ed, is bounded.
    std::array<char, 16384> buffer{};
    for (;;) {
      const ssize_t got = ::read(fd, buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got < 0) content.reset();
        break;
      }
      content->append(buffer.data(), static_cast<std::size_t>(got));
      if (content->size() > limit) {
        content.reset();
        break;
      }
    }
  }
  ::close(fd);
  return content;
}

void RememberTemporaryFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (Slot& slot : slots) {
    int free = 0;
    if (!slot.state.compare_exchange_strong(free, 1, std::memory_order_acquire)) continue;
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(2, std::memory_order_release);
    return;
  }
}

void ForgetTemporaryFile(const std::string& path) {
  for (Slot& slot : slots) {
    int held = 2;
    if (!slot.state.compare_exchange_strong(held, 1, std::memory_order_acquire)) continue;
    if (path == slot.path) {
      slot.path[0] = '\0';
      slot.state.store(0, std::memory_order_release);
      return;
    }
    slot.state.store(2, std::memory_order_release);
  }
}

AtomicFile::~AtomicFile() {
  Discard();
}

void AtomicFile::Discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (temp_.empty()) return;
  ::unlink(temp_.c_str());
  ForgetTemporaryFile(temp_);
  temp_.clear();
}

int AtomicFile::Open(const std::string& target, const AtomicFileOptions& options) {
  Discard();
  // Asked of the path as given: the system follows its links, also those of /proc/self/fd that
  // name a pipe rather than a file. A name to be replaced is not asked: rename() says whether it
  // can be.
  const TargetKind kind = options.replaceName ? TargetKind::New : KindOfTarget(target);
  if (kind == TargetKind::Folder) return EISDIR;
  intoTarget_ = kind == TargetKind::Special;
  target_ = options.replaceName || intoTarget_ ? target : FileBehindLinks(target);
  mode_ = options.mode;
  struct stat existing {};
  if (!mode_ && !intoTarget_ && ::lstat(target_.c_str(), &existing) == 0 &&
      S_ISREG(existing.st_mode))
    mode_ = existing.st_mode & 07777;

  std::string folder = TemporaryFolder();
  if (!intoTarget_) {
    folder = std::filesystem::path(target_).parent_path().string();
    if (folder.empty()) folder = ".";
  }
  // Private until it is given its permissions, unless it gets those of any new file.
  const mode_t creation = intoTarget_ || mode_ ? 0600 : 0666;
  descriptor_ = CreateUniqueFile(folder, std::filesystem::path(target_).filename().string(),
                                 options.suffix, creation, temp_);
  if (descriptor_ < 0) {
    const int failure = errno;
    temp_.clear();
    return failure;
  }
  // An interrupted program removes it on its way out.
  RememberTemporaryFile(temp_);
  return 0;
}

int AtomicFile::Write(std::string_view bytes) {
  return descriptor_ < 0 ? EBADF : WriteAll(descriptor_, bytes.data(), bytes.size());
}

int AtomicFile::Commit() {
  if (temp_.empty()) return EBADF;
  int failure = 0;
  // Errors of delayed writes (network file systems) may show only at close.
  if (descriptor_ >= 0 && ::close(descriptor_) != 0 && errno != EINTR) failure = errno;
  descriptor_ = -1;
  if (intoTarget_) {
    if (failure == 0) failure = CopyIntoTarget(temp_, target_);
    Discard();
    return failure;
  }
  // The data must be on the disk before the new file takes the old one's name. A fresh
  // descriptor flushes whatever was written under the temporary name, through whichever
  // descriptor, even by a library that put a file of its own there.
  if (failure == 0) {
    const int flushing = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
    if (flushing < 0 || ::fsync(flushing) != 0) failure = errno;
    if (flushing >= 0) ::close(flushing);
  }
  if (failure == 0 && mode_ && ::chmod(temp_.c_str(), *mode_) != 0) failure = errno;
  if (failure == 0 && ::rename(temp_.c_str(), target_.c_str()) != 0) failure = errno;
  if (failure != 0) {
    Discard();
    return failure;
  }
  ForgetTemporaryFile(temp_);
  temp_.clear();
  // The new name reaches the disk with the folder; the content is in place either way.
  SyncFolderOf(target_);
  return 0;
}

// SIGPIPE too: a FIFO whose reader went away ends a program as surely as Ctrl+C.
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void RemoveTemporaryFilesOnSignals() {
  struct sigaction handler {};
  handler.sa_handler = RemoveAndEnd;
  ::sigemptyset(&handler.sa_mask);
  for (const int signal : kSignals) ::sigaddset(&handler.sa_mask, signal);
  for (const int signal : kSignals) {
    // A signal the caller's parent ignores (nohup, a background job's SIGINT) stays ignored.
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(signal, &handler, nullptr);
  }
}

} // namespace tessavo::files
