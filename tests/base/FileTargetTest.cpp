// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/FileTarget.h"

#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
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

namespace fs = std::filesystem;

int WriteWhole(const std::string& target, const AtomicFileOptions& options) {
  AtomicFile file;
  int failure = file.Open(target, options);
  if (failure == 0) failure = file.Write("new");
  return failure != 0 ? failure : file.Commit();
}

// What the name and the file behind it hold after a write, for each kind of name met: a link is
// written through unless the name itself is to be replaced, and the permissions are the old
// file's unless they are given.
TEST(AtomicFile, ReplacesWhatTheNameLeadsToOrTheNameItself) {
  AtomicFileOptions through;
  AtomicFileOptions sameMode;
  sameMode.replaceName = true;
  AtomicFileOptions replacing;
  replacing.mode = 0640;
  replacing.replaceName = true;
  // Of a mode no umask gives a new file, so only a kept mode matches.
  const auto oldFile = [](const test::TempDir& dir) {
    test::WriteFile(dir / "name", "old");
    fs::permissions(dir / "name", fs::perms(0604));
  };
  const struct Case {
    const char* what;
    std::function<void(const test::TempDir&)> make;
    AtomicFileOptions options;
    bool linkStays;
    mode_t mode; // of the file written; 0644 is what a new one gets under umask 022
  } cases[] = {
      {"a file", oldFile, through, false, 0604},
      {"a file, replaced", oldFile, sameMode, false, 0604},
      {"a file, permissions given", [](auto& dir) { test::WriteFile(dir / "name", "old"); },
       replacing, false, 0640},
      {"nothing", [](auto&) {}, through, false, 0644},
      {"a link",
       [](auto& dir) {
         test::WriteFile(dir / "behind", "old");
         fs::create_symlink("behind", dir / "name");
       },
       through, true, 0644},
      {"a link to nothing", [](auto& dir) { fs::create_symlink("behind", dir / "name"); }, through,
       true, 0644},
      {"a link, replaced",
       [](auto& dir) {
         test::WriteFile(dir / "behind", "old");
         fs::create_symlink("behind", dir / "name");
       },
       replacing, false, 0640},
      {"a FIFO, replaced", [](auto& dir) { ::mkfifo((dir / "name").c_str(), 0600); }, replacing,
       false, 0640},
  };
  const mode_t mask = ::umask(022);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    test::TempDir dir;
    row.make(dir);
    ASSERT_EQ(WriteWhole((dir / "name").string(), row.options), 0);
    EXPECT_EQ(fs::is_symlink(dir / "name"), row.linkStays);
    const fs::path written = row.linkStays ? dir / "behind" : dir / "name";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(written)));
    EXPECT_EQ(test::ReadFile(written), "new");
    EXPECT_EQ(fs::status(written).permissions(), fs::perms(row.mode));
    if (fs::exists(dir / "behind") && !row.linkStays) {
      EXPECT_EQ(test::ReadFile(dir / "behind"), "old");
    }
  }
  ::umask(mask);
}

// Whatever fails, the target is as it was and no temporary file stays.
TEST(AtomicFile, AFailureLeavesTheTargetAndNoTemporaryFile) {
  test::TempDir dir;
  test::WriteFile(dir / "kept", "old");
  fs::create_directories(dir / "folder" / "inside");
  AtomicFileOptions replacing;
  replacing.replaceName = true;
  EXPECT_EQ(WriteWhole((dir / "folder").string(), {}), EISDIR);
  EXPECT_EQ(WriteWhole((dir / "missing" / "name").string(), {}), ENOENT);
  EXPECT_EQ(WriteWhole((dir / "kept" / "name").string(), {}), ENOTDIR);
  // Only the rename finds out that the name is a folder.
  EXPECT_EQ(WriteWhole((dir / "folder").string(), replacing), EISDIR);
  {
    AtomicFile abandoned;
    ASSERT_EQ(abandoned.Open((dir / "kept").string()), 0);
    EXPECT_EQ(abandoned.Write("half"), 0);
    EXPECT_EQ(test::Listing(dir.Path()).size(), 3u);
  }
  EXPECT_EQ(test::ReadFile(dir / "kept"), "old");
  EXPECT_THAT(test::Listing(dir.Path()), ::testing::ElementsAre("folder", "kept"));
  EXPECT_THAT(test::Listing(dir / "folder"), ::testing::ElementsAre("inside"));
}

} // namespace
} // namespace tessavo::files
