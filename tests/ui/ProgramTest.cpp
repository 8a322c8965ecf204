// SPDX-License-Identifier: GPL-3.0-or-later
// The real `tessavo` program, several at once on the offscreen platform: one instance per user,
// a plain second start brings the first to the front, a start with a picture takes its place.
#include "tests/support/Processes.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace tessavo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WaitFor;
namespace fs = std::filesystem;

// One user's world: their runtime, configuration and data folders, and no scanner.
class User {
public:
  User() {
    for (const char* folder : {"run", "config", "data", "home", "drives", "cwd"})
      fs::create_directories(dir_ / folder);
    fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
  }

  // Without `display` the program finds neither a display nor a platform plug-in to use instead,
  // as in a terminal over ssh.
  std::vector<std::string> Environment(bool display) const {
    std::vector<std::string> environment{"XDG_RUNTIME_DIR=" + (dir_ / "run").string(),
                                         "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                                         "XDG_DATA_HOME=" + (dir_ / "data").string(),
                                         "HOME=" + (dir_ / "home").string(),
                                         "TESSAVO_SCANSIM=" + (dir_ / "drives").string(),
                                         "TESSAVO_TRACE=1"};
    if (display) {
      environment.emplace_back("QT_QPA_PLATFORM=offscreen");
    } else {
      // These come before the inherited ones, so they are the ones the program sees.
      environment.insert(environment.end(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=", "WAYLAND_DISPLAY="});
    }
    return environment;
  }

  // Starts tessavo with `arguments`; its output goes to the file `log`.
  pid_t Start(const std::vector<std::string>& arguments, const std::string& log,
              bool display = true) {
    std::vector<std::string> argv{(test::BinDir() / "tessavo").string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::Spawn(argv, Environment(display), (dir_ / log).string());
  }
  std::string Log(const std::string& log) const { return ReadFile(dir_ / log); }
  // Waits until the log holds `text` `times` times.
  bool WaitForLog(const std::string& log, const std::string& text, int times = 1) const {
    return WaitFor([&] { return Count(Log(log), text) >= times; });
  }
  bool Listening() const { return fs::exists(dir_ / "run" / "Tessavo.socket"); }
  std::string Settings() const { return ReadFile(dir_ / "config" / "Tessavo" / "tessavo.conf"); }
  fs::path Dir() const { return dir_.Path(); }

  static int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }

private:
  TempDir dir_;
};

bool Running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

TEST(ProgramTest, SecondStartsActivateOrReplaceTheRunningInstance) {
  User user;
  const pid_t first = user.Start({}, "first");
  ASSERT_GT(first, 0);
  ASSERT_TRUE(WaitFor([&] { return user.Listening(); })) << user.Log("first");

  // A plain second start, and one with options only: the first comes to the front, they end.
  EXPECT_EQ(test::WaitExit(user.Start({}, "plain")), 0);
  EXPECT_TRUE(user.WaitForLog("first", "app: activate requested"));
  EXPECT_EQ(test::WaitExit(user.Start({"-x", "--something"}, "options")), 0);
  EXPECT_TRUE(user.WaitForLog("first", "app: activate requested", 2));
  EXPECT_TRUE(Running(first));

  // A start with an absolute path: the first ends, its settings written, the new one opens it.
  const pid_t second = user.Start({"/abs/path/page.png"}, "second");
  EXPECT_EQ(test::WaitExit(first), 0) << user.Log("first");
  EXPECT_THAT(user.Log("first"), ::testing::HasSubstr("app: quit requested"));
  EXPECT_THAT(user.Settings(), ::testing::HasSubstr("MaxWnd=0"));
  EXPECT_THAT(user.Settings(), ::testing::HasSubstr("WP=\"@ByteArray(,"));  // 44 = the length field
  EXPECT_TRUE(user.WaitForLog("second", "page: start-up file /abs/path/page.png"))
      << user.Log("second");

  // A third start finds the new instance.
  ASSERT_TRUE(WaitFor([&] { return user.Listening(); }));
  EXPECT_EQ(test::WaitExit(user.Start({}, "third")), 0);
  EXPECT_TRUE(user.WaitForLog("second", "app: activate requested")) << user.Log("second");
  EXPECT_TRUE(Running(second));

  // Ending the session ends it cleanly.
  ::kill(second, SIGTERM);
  EXPECT_EQ(test::WaitExit(second), 0);
  EXPECT_FALSE(fs::exists(user.Dir() / "run" / "Tessavo.socket"));
}

// Both answer in a terminal without a display.
TEST(ProgramTest, HelpAndVersion) {
  User user;
  EXPECT_EQ(test::WaitExit(user.Start({"--help"}, "help", false)), 0);
  EXPECT_THAT(user.Log("help"), ::testing::HasSubstr("Usage: tessavo [PICTURE]"));
  EXPECT_EQ(test::WaitExit(user.Start({"--version"}, "version", false)), 0);
  EXPECT_THAT(user.Log("version"), ::testing::StartsWith("Tessavo 0."));
  EXPECT_FALSE(user.Listening());
}

} // namespace
} // namespace tessavo
