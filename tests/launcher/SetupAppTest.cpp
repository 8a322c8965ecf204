// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/SetupApp.h"
#include "launcher/ProfileReader.h"

#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace setup {
namespace {

using tessavo::test::TempDir;
using tessavo::test::WriteFile;
using ::testing::ElementsAre;
using ::testing::Pair;

// Remembers what the launcher asked of the desktop.
class RecordingShell final : public Shell {
public:
  explicit RecordingShell(bool openSucceeds) : openSucceeds_(openSucceeds) {}
  bool Open(const std::string& target, const std::string& workDir) override {
    opened.emplace_back(target, workDir);
    return openSucceeds_;
  }
  void Explore(const std::string& folder) override {
    ++explored;
    exploredFolder = folder;
  }

  std::vector<std::pair<std::string, std::string>> opened;
  int explored = 0;
  std::string exploredFolder;

private:
  bool openSucceeds_;
};

// Reads the real file through the real reader and records (buffer, characters read) per read.
struct RecordedReads {
  std::string target;
  std::vector<std::pair<size_t, size_t>> reads;
};

// ReadTarget takes its reader as a callback that is given only the buffer size. The lambda can
// therefore wrap the real reader and log each read without changing what ReadTarget gets back.
RecordedReads ReadWithRecording(const std::string& iniPath) {
  RecordedReads result;
  result.target = CSetupApp::ReadTarget([&](size_t bufferChars) {
    std::string value = GetPrivateProfileString("EXEC", "path", "", bufferChars, iniPath);
    result.reads.emplace_back(bufferChars, value.size());
    return value;
  });
  return result;
}

TEST(SetupAppReadTarget, ValueOf1500CharactersIsReadWholeAfterTwoRegrowths) {
  TempDir dir;
  const std::string value = "/" + std::string(1499, 'a');
  WriteFile(dir / "setup.ini", "[EXEC]\npath=" + value + "\n");
  const auto recorded = ReadWithRecording((dir / "setup.ini").string());
  // Reading stops once a doubled buffer brings back no more than the read before. The 1500
  // characters already fit into 2000, but that read returned more than the first one's 999, so a
  // third read at 4000 has to confirm the length.
  EXPECT_THAT(recorded.reads,
              ElementsAre(Pair(1000u, 999u), Pair(2000u, 1500u), Pair(4000u, 1500u)));
  EXPECT_EQ(recorded.target, value);
}

TEST(SetupAppReadTarget, ValueOfExactly999CharactersStopsAfterOneRegrowth) {
  TempDir dir;
  const std::string value(999, 'b');
  WriteFile(dir / "setup.ini", "[EXEC]\npath=" + value + "\n");
  const auto recorded = ReadWithRecording((dir / "setup.ini").string());
  // The value exactly fills the first buffer: 999 characters and the terminator. That read looks
  // the same as a cut one, and only the equal length of the second shows that nothing was lost.
  EXPECT_THAT(recorded.reads, ElementsAre(Pair(1000u, 999u), Pair(2000u, 999u)));
  EXPECT_EQ(recorded.target, value);
}

TEST(SetupAppReadTarget, LongValuesKeepDoublingUntilWhole) {
  TempDir dir;
  const std::string value(5000, 'c');
  WriteFile(dir / "setup.ini", "[EXEC]\npath=" + value + "\n");
  const auto recorded = ReadWithRecording((dir / "setup.ini").string());
  // The first three reads are cut at one less than the buffer. The fourth holds all 5000
  // characters and the fifth confirms them.
  EXPECT_THAT(recorded.reads, ElementsAre(Pair(1000u, 999u), Pair(2000u, 1999u), Pair(4000u, 3999u),
                                          Pair(8000u, 5000u), Pair(16000u, 5000u)));
  EXPECT_EQ(recorded.target, value);
}

TEST(SetupAppReadTarget, NothingReadMeansOneReadAndAnEmptyTarget) {
  const auto recorded = ReadWithRecording("/nonexistent/setup.ini");
  // An empty result ends the reading at once, so a missing file does not cause any doubling.
  EXPECT_THAT(recorded.reads, ElementsAre(Pair(1000u, 0u)));
  EXPECT_EQ(recorded.target, "");
}

TEST(SetupAppPaths, WorkingDirectoryIsTheTargetWithoutItsLastComponent) {
  // The edge cases are a target without a slash, which gives an empty directory, a file directly
  // under the root, which keeps "/", and a trailing slash, after which the last component is empty
  // and only the slash is dropped.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"sub/app", "sub"},
      {"sub/deeper/app.bin", "sub/deeper"},
      {"/opt/tessavo/bin/tessavo", "/opt/tessavo/bin"},
      {"app", ""},
      {"", ""},
      {"/app", "/"},
      {"dir/", "dir"},
      {"./app", "."}};
  for (const auto& [target, expected] : cases) {
    EXPECT_EQ(CSetupApp::WorkingDirectoryOf(target), expected) << target;
  }
}

TEST(SetupAppPaths, ConfigurationIsNamedAfterTheExecutable) {
  // Only a dot inside the last component starts an extension: the one in "cd.rom" belongs to a
  // folder and stays. A leading dot does not count either, so ".hidden" gets ".ini" appended
  // instead of being replaced.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/media/cdrom/setup", "/media/cdrom/setup.ini"},
      {"/media/cdrom/setup.bin", "/media/cdrom/setup.ini"},
      {"/media/cd.rom/install", "/media/cd.rom/install.ini"},
      {"/x/.hidden", "/x/.hidden.ini"},
      {"setup", "setup.ini"}};
  for (const auto& [exe, expected] : cases) {
    EXPECT_EQ(CSetupApp::ConfigPathFor(exe), expected) << exe;
  }
}

TEST(SetupAppPaths, ARelativeTargetLiesInTheLaunchersFolder) {
  const struct {
    const char* target;
    const char* folder;
    const char* resolved;
  } cases[] = {
      {"Tessavo/install.sh", "/media/disk", "/media/disk/Tessavo/install.sh"},
      {"./install.sh", "/media/disk", "/media/disk/./install.sh"},
      {"/opt/install.sh", "/media/disk", "/opt/install.sh"},
      {"install.sh", "/", "/install.sh"},
      {"", "/media/disk", ""},
      {"install.sh", "", "install.sh"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CSetupApp::ResolveTarget(c.target, c.folder), c.resolved) << c.target;
}

TEST(SetupAppRun, RelativeTargetInSubfolderOpensWithThatSubfolderAsWorkingDirectory) {
  TempDir dir;
  WriteFile(dir / "setup.ini", "[EXEC]\npath=Tessavo/tessavo-installer\n");
  RecordingShell shell(true);
  CSetupApp app((dir / "setup").string(), shell);
  EXPECT_TRUE(app.InitInstance());
  EXPECT_THAT(shell.opened, ElementsAre(Pair((dir / "Tessavo/tessavo-installer").string(),
                                             (dir / "Tessavo").string())));
  EXPECT_EQ(shell.explored, 0);
}

TEST(SetupAppRun, APathLongerThanTheSystemTakesIsNotOpened) {
  TempDir dir;
  WriteFile(dir / "setup.ini", "[EXEC]\npath=/" + std::string(PATH_MAX, 'p') + "\n");
  RecordingShell shell(true);
  CSetupApp app((dir / "setup").string(), shell);
  EXPECT_TRUE(app.InitInstance());
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(shell.explored, 1);
}

TEST(SetupAppRun, FailedOpenFallsBackToTheFileManager) {
  TempDir dir;
  WriteFile(dir / "setup.ini", "[EXEC]\npath=/missing/thing\n");
  RecordingShell shell(false);
  CSetupApp app((dir / "setup").string(), shell);
  EXPECT_TRUE(app.InitInstance());
  EXPECT_THAT(shell.opened, ElementsAre(Pair("/missing/thing", "/missing")));
  EXPECT_EQ(shell.explored, 1);
  EXPECT_EQ(shell.exploredFolder, dir.Path().string());
}

// A shell that fails in a way nobody foresaw, as a filesystem call without an error code does.
class ThrowingShell final : public Shell {
public:
  bool Open(const std::string& target, const std::string&) override {
    throw std::filesystem::filesystem_error("cannot look at the target", target,
                                            std::make_error_code(std::errc::filename_too_long));
  }
  void Explore(const std::string&) override { ++explored; }
  int explored = 0;
};

TEST(SetupAppRun, AnErrorWhileOpeningFallsBackToTheFileManager) {
  TempDir dir;
  WriteFile(dir / "setup.ini", "[EXEC]\npath=/tmp/" + std::string(300, 'a') + "/x.pdf\n");
  ThrowingShell shell;
  CSetupApp app((dir / "setup").string(), shell);
  // The exception must be caught inside InitInstance: if it got out, the test would fail here and
  // Explore would not be reached.
  EXPECT_TRUE(app.InitInstance());
  EXPECT_EQ(shell.explored, 1);
}

TEST(SetupAppRun, MissingConfigurationStillAsksTheShellWithAnEmptyTarget) {
  TempDir dir;
  RecordingShell shell(false);
  CSetupApp app((dir / "setup").string(), shell);
  EXPECT_TRUE(app.InitInstance());
  // The missing file yields an empty target, which is still passed to Open. It is the shell's
  // refusal that leads to the file manager, not a check beforehand.
  EXPECT_THAT(shell.opened, ElementsAre(Pair("", "")));
  EXPECT_EQ(shell.explored, 1);
}

} // namespace
} // namespace setup
