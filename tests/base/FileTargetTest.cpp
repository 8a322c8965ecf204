// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileTarget.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessavo::files {
namespace {

// A reader that goes away mid-way is reported, and the program goes on: no SIGPIPE ends it.
TEST(FileTarget, AFifoWhoseReaderLeavesIsAFailureNotTheEnd) {
  test::TempDir dir;
  // More than a pipe holds, so the writer is still writing when the reader has gone.
  test::WriteFile(dir / "document", std::string(1 << 20, 'd'));
  const std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  });
  EXPECT_EQ(CopyIntoTarget((dir / "document").string(), fifo), EPIPE);
  reader.join();
  sigset_t pending;
  ::sigpending(&pending);
  EXPECT_EQ(::sigismember(&pending, SIGPIPE), 0);
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

} // namespace
} // namespace tessavo::files
