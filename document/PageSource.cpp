// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/PageSource.h"

#include "base/Trace.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessavo::document {

std::shared_ptr<const std::string> PendingContent::Bytes() {
  const std::lock_guard lock(mutex_);
  if (!bytes_) {
    bytes_ = std::make_shared<const std::string>(encode_ ? encode_() : std::string());
    encode_ = nullptr; // what it held (a picture) goes now
  }
  return bytes_;
}

std::shared_ptr<const std::string> PendingContent::Made() const {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t PageSource::HeldBytes() const {
  if (held_) return held_->size();
  if (pending_)
    if (const auto made = pending_->Made()) return made->size();
  return 0;
}

std::optional<std::string> PageSource::Read() const {
  if (held_) return *held_;
  if (pending_) {
    const std::shared_ptr<const std::string> bytes = pending_->Bytes();
    if (bytes->empty()) return std::nullopt;
    return *bytes;
  }
  if (path_.empty()) return std::nullopt;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> content;
  struct stat found {};
  // A page's file is written once under its name and never changed in place: a file of another
  // size is not the page the source was taken of.
  if (::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) &&
      static_cast<std::uint64_t>(found.st_size) == bytes_) {
    std::string bytes(bytes_, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (done == bytes.size()) content = std::move(bytes);
  }
  ::close(fd);
  if (!content) TraceF("document: page %s cannot be read back\n", path_.c_str());
  return content;
}

} // namespace tessavo::document
