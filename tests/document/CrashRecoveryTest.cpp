// SPDX-License-Identifier: GPL-3.0-or-later
// A program keeping a document is killed outright between two pages: the next start gets every
// page it had kept, in order.
#include "document/Document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessavo::document {
namespace {

namespace fs = std::filesystem;

// Writes a request line to the keeper and waits for its answer line.
std::string Ask(int to, int from, const std::string& request) {
  const std::string line = request + '\n';
  if (::write(to, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return {};
  std::string answer;
  char c = 0;
  while (::read(from, &c, 1) == 1 && c != '\n') answer += c;
  return answer;
}

TEST(CrashRecovery, PagesKeptBeforeSigkillComeBack) {
  const char* bin = std::getenv("TESSAVO_BIN");
  ASSERT_NE(bin, nullptr);
  const std::string keeper = std::string(bin) + "/document_keeper";
  std::string pattern = (fs::temp_directory_path() / "tessavo-crash-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string work = pattern + "/work";

  int in[2], out[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string folderArg = work;
  char* argv[] = {const_cast<char*>(keeper.c_str()), folderArg.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, keeper.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);

  EXPECT_EQ(Ask(in[1], out[0], "add first page"), "added 1");
  EXPECT_EQ(Ask(in[1], out[0], "add second page"), "added 2");
  ::kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ::close(in[1]);
  ::close(out[0]);

  {
    Document next(work); // the killed holder's lock went with it
    ASSERT_EQ(next.LeftOverPages(), 2u);
    next.RestoreLeftOver();
    EXPECT_EQ(next.Content(0), "first page");
    EXPECT_EQ(next.Content(1), "second page");
    EXPECT_EQ(next.Current(), 1u);
    EXPECT_EQ(next.TakeStorageFault(), 0);
    next.Clear();
  }
  EXPECT_FALSE(fs::exists(work));
  fs::remove_all(pattern);
}

} // namespace
} // namespace tessavo::document
