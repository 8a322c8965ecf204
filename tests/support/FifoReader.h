// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessavo::test {

// A FIFO at `path` with a reader on a thread of its own that takes everything written into it.
// Whatever a writer does to the path, Content() returns: a second name of the FIFO lets it end
// the reader's wait itself.
class FifoReader {
public:
  explicit FifoReader(const std::filesystem::path& path)
      : path_(path), spare_(path.parent_path() / ".fifo-reader" / path.filename()) {
    std::filesystem::create_directories(spare_.parent_path());
    if (::mkfifo(path.c_str(), 0600) != 0 || ::link(path.c_str(), spare_.c_str()) != 0)
      throw std::runtime_error("cannot make the FIFO " + path.string());
    // Open before any writer comes, so a writer never waits for the reader to start.
    fd_ = ::open(spare_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error("cannot open the FIFO " + path.string());
    reader_ = std::thread([this] {
      char chunk[4096];
      for (;;) {
        pollfd wait{fd_, POLLIN, 0};
        if (::poll(&wait, 1, -1) < 0) continue;
        const ssize_t got = ::read(fd_, chunk, sizeof chunk);
        if (got > 0) {
          content_.append(chunk, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EAGAIN) {
          break; // every writer has gone
        }
      }
      ::close(fd_);
    });
  }
  ~FifoReader() { Content(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  // What was read, once every writer has gone.
  const std::string& Content() {
    if (reader_.joinable()) {
      // A writer that comes and goes ends the wait of a reader that never had one.
      const int fd = ::open(spare_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      reader_.join();
      std::error_code ignored;
      std::filesystem::remove_all(spare_.parent_path(), ignored);
    }
    return content_;
  }

private:
  std::filesystem::path path_;
  std::filesystem::path spare_;
  int fd_ = -1;
  std::thread reader_;
  std::string content_;
};

} // namespace tessavo::test
