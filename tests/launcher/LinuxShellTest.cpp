// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/LinuxShell.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace setup {
namespace {

namespace fs = std::filesystem;
using tessavo::test::BinDir;
using tessavo::test::ReadFile;
using tessavo::test::ScopedCurrentDir;
using tessavo::test::TempDir;
using tessavo::test::WaitFor;
using tessavo::test::WriteFile;
using tessavo::test::WriteScript;

// A script that notes the directory it runs in and its arguments, then appears under `done`
// in one rename, so a reader never sees half a note.
std::string NoteScript(const fs::path& done, int exitCode = 0) {
  return "printf '%s|%s|%s' \"$(pwd)\" \"$#\" \"$*\" > '" + done.string() + ".part'\n" + "mv '" +
         done.string() + ".part' '" + done.string() + "'\n" + "exit " + std::to_string(exitCode) +
         "\n";
}

bool Exists(const fs::path& path) {
  return fs::exists(path);
}

TEST(LinuxShell, ExecutableTargetRunsInItsOwnFolderWithoutArguments) {
  TempDir dir;
  const fs::path note = dir / "note";
  WriteScript(dir / "media/Tessavo/install", NoteScript(note));
  ScopedCurrentDir here(dir.Path());
  LinuxShell shell(dir.Path() / "no-opener-needed");
  ASSERT_TRUE(shell.Open("media/Tessavo/install", "media/Tessavo"));
  ASSERT_TRUE(WaitFor([&] { return Exists(note); }));
  EXPECT_EQ(ReadFile(note), (dir / "media/Tessavo").string() + "|0|");
}

TEST(LinuxShell, DocumentGoesToTheOpenerInTheDocumentsFolder) {
  TempDir dir;
  const fs::path note = dir / "note";
  WriteScript(dir / "opener", NoteScript(note));
  WriteFile(dir / "docs/guide.pdf", "%PDF-1.4\n");
  ScopedCurrentDir here(dir.Path());
  LinuxShell shell((dir / "opener").string());
  EXPECT_TRUE(shell.Open("docs/guide.pdf", "docs"));
  // The opener has exited by now: Open waits for its answer.
  EXPECT_EQ(ReadFile(note), (dir / "docs").string() + "|1|" + (dir / "docs/guide.pdf").string());
}

TEST(LinuxShell, OpenFailsWhenTheOpenerRefusesOrIsMissing) {
  TempDir dir;
  WriteScript(dir / "refuse", NoteScript(dir / "note", 4));
  WriteFile(dir / "guide.pdf", "x");
  EXPECT_FALSE(LinuxShell((dir / "refuse").string()).Open((dir / "guide.pdf").string(), ""));
  EXPECT_FALSE(LinuxShell((dir / "absent").string()).Open((dir / "guide.pdf").string(), ""));
}

TEST(LinuxShell, OpenFailsForAnEmptyTargetOrAMissingWorkingDirectory) {
  TempDir dir;
  WriteScript(dir / "opener", "exit 0\n");
  WriteScript(dir / "prog", "exit 0\n");
  LinuxShell shell((dir / "opener").string());
  EXPECT_FALSE(shell.Open("", ""));
  EXPECT_FALSE(shell.Open((dir / "prog").string(), (dir / "gone").string()));
}

// Installation media often mark every file executable (vfat, exFAT, many ISO mounts): only a
// real program is started; documents, and programs this machine cannot run, go to the opener.
TEST(LinuxShell, RunsOnlyProgramsAndHandsAnythingElseToTheOpener) {
  enum class By { Itself, Opener };
  TempDir dir;
  const fs::path opened = dir / "opened";
  WriteScript(dir / "opener", NoteScript(opened));
  const fs::path ran = dir / "ran";
  const struct {
    const char* name;
    std::string content;
    bool executable;
    By by;
  } cases[] = {
      {"install.sh", "#!/bin/sh\n" + NoteScript(ran), true, By::Itself},
      {"install", ReadFile("/usr/bin/true"), true, By::Itself},
      {"guide.pdf", "%PDF-1.4\n", true, By::Opener},
      {"notes.txt", "echo names no interpreter\n", true, By::Opener},
      {"empty", "", true, By::Opener},
      // An ELF header that no machine runs: the start fails with ENOEXEC.
      {"install-other", "\177ELF" + std::string(60, '\xff'), true, By::Opener},
      {"setup.sh", "#!/bin/sh\nexit 0\n", false, By::Opener},
  };
  LinuxShell shell((dir / "opener").string());
  for (const auto& c : cases) {
    const fs::path target = dir / "medium" / c.name;
    WriteFile(target, c.content);
    ::chmod(target.c_str(), c.executable ? 0755 : 0644);
    fs::remove(opened);
    ASSERT_TRUE(shell.Open(target.string(), (dir / "medium").string())) << c.name;
    if (c.by == By::Opener) {
      EXPECT_EQ(ReadFile(opened), (dir / "medium").string() + "|1|" + target.string()) << c.name;
    } else {
      // The opener would have exited before Open returned.
      EXPECT_FALSE(Exists(opened)) << c.name;
    }
  }
  ASSERT_TRUE(WaitFor([&] { return Exists(ran); }));
  EXPECT_EQ(ReadFile(ran), (dir / "medium").string() + "|0|");
}

// A path the system refuses (a name longer than a file name may be) is not opened, and nothing
// throws: the caller falls back to the file manager.
TEST(LinuxShell, APathTheSystemRefusesIsNotOpened) {
  TempDir dir;
  WriteScript(dir / "opener", "[ -e \"$1\" ] || exit 2\n");
  LinuxShell shell((dir / "opener").string());
  const std::string longName = "/tmp/" + std::string(300, 'a');
  EXPECT_FALSE(shell.Open(longName + "/x.pdf", longName));
  EXPECT_FALSE(shell.Open(longName + "/install", ""));
  EXPECT_FALSE(shell.Open((dir / "guide.pdf").string(), (dir / "guide.pdf" / "x").string()));
}

TEST(LinuxShell, ExploreOpensTheFolderGivenElseTheCurrentDirectory) {
  TempDir dir;
  const fs::path note = dir / "note";
  WriteScript(dir / "opener", NoteScript(note));
  fs::create_directories(dir / "medium");
  ScopedCurrentDir here(dir.Path());
  for (const auto& [folder, shown] : {std::pair{std::string(), dir.Path()},
                                      std::pair{std::string("medium"), dir / "medium"}}) {
    fs::remove(note);
    LinuxShell(dir.Path() / "opener").Explore(folder);
    ASSERT_TRUE(WaitFor([&] { return Exists(note); }));
    EXPECT_EQ(ReadFile(note), dir.Path().string() + "|1|" + shown.string()) << folder;
  }
}

// The built `setup` program, copied with its configuration onto a stand-in medium.
class SetupProgram : public ::testing::Test {
protected:
  void SetUp() override {
    fs::copy_file(BinDir() / "setup", medium_ / "setup");
    // A stand-in desktop opener, found first on PATH.
    WriteScript(medium_ / "desktop/xdg-open", NoteScript(medium_ / "explored"));
  }

  int RunSetup(const fs::path& cwd) {
    const std::string command = "cd '" + cwd.string() + "' && PATH='" +
                                (medium_ / "desktop").string() + ":/usr/bin:/bin' '" +
                                (medium_ / "setup").string() + "'";
    return std::system(command.c_str());
  }

  TempDir medium_;
};

TEST_F(SetupProgram, StartsTheConfiguredProgramAndDoesNotWaitForIt) {
  const fs::path note = medium_ / "started";
  // The target waits for a go-ahead that only comes after setup has returned.
  WriteScript(medium_ / "Tessavo/install", "while [ ! -e '" + (medium_ / "go").string() +
                                               "' ]; do sleep 0.01; done\n" + NoteScript(note));
  WriteFile(medium_ / "setup.ini", "[EXEC]\r\nPath = Tessavo/install\r\n");
  ASSERT_EQ(RunSetup(medium_.Path()), 0);
  WriteFile(medium_ / "go", "");
  ASSERT_TRUE(WaitFor([&] { return Exists(note); }));
  EXPECT_EQ(ReadFile(note), (medium_ / "Tessavo").string() + "|0|");
  EXPECT_FALSE(Exists(medium_ / "explored"));
}

// The launcher never aborts over its target: whatever cannot be opened, the file manager opens.
TEST_F(SetupProgram, ATargetThatCannotBeOpenedOpensAFileManager) {
  // Names longer than a file name may be: the system refuses to look at them.
  const std::string longName = "/tmp/" + std::string(300, 'a');
  const std::vector<std::string> cases = {longName + "/x.pdf", longName + "/install"};
  fs::create_directories(medium_ / "elsewhere");
  // The stand-in opener refuses documents that are not there, as xdg-open does.
  WriteScript(medium_ / "desktop/xdg-open",
              "[ -e \"$1\" ] || exit 2\n" + NoteScript(medium_ / "explored"));
  for (const std::string& target : cases) {
    WriteFile(medium_ / "setup.ini", "[EXEC]\npath=" + target + "\n");
    fs::remove(medium_ / "explored");
    ASSERT_EQ(RunSetup(medium_ / "elsewhere"), 0) << target;
    ASSERT_TRUE(WaitFor([&] { return Exists(medium_ / "explored"); })) << target;
    const std::string here = (medium_ / "elsewhere").string();
    EXPECT_EQ(ReadFile(medium_ / "explored"), here + "|1|" + medium_.Path().string()) << target;
  }
}

// A document on a medium that marks every file executable opens as a document.
TEST_F(SetupProgram, AnExecutableDocumentGoesToTheOpener) {
  WriteFile(medium_ / "Tessavo/guide.pdf", "%PDF-1.4\n");
  ::chmod((medium_ / "Tessavo/guide.pdf").c_str(), 0755);
  WriteFile(medium_ / "setup.ini", "[EXEC]\npath=Tessavo/guide.pdf\n");
  ASSERT_EQ(RunSetup(medium_.Path()), 0);
  // The stand-in opener's note: it was handed the document, in the document's folder.
  EXPECT_EQ(ReadFile(medium_ / "explored"),
            (medium_ / "Tessavo").string() + "|1|" + (medium_ / "Tessavo/guide.pdf").string());
}

// Started from elsewhere (a terminal in /tmp), the relative target is still the medium's.
TEST_F(SetupProgram, ARelativeTargetIsTheMediumsWhereverTheLauncherStarts) {
  fs::create_directories(medium_ / "elsewhere");
  WriteScript(medium_ / "elsewhere/Tessavo/install.sh", NoteScript(medium_ / "planted"));
  WriteScript(medium_ / "Tessavo/install.sh", NoteScript(medium_ / "started"));
  WriteFile(medium_ / "setup.ini", "[EXEC]\npath=Tessavo/install.sh\n");
  ASSERT_EQ(RunSetup(medium_ / "elsewhere"), 0);
  ASSERT_TRUE(WaitFor([&] { return Exists(medium_ / "started") || Exists(medium_ / "planted"); }));
  EXPECT_TRUE(Exists(medium_ / "started"));
  EXPECT_FALSE(Exists(medium_ / "planted"));
}

TEST_F(SetupProgram, MissingTargetOpensAFileManagerOnTheLaunchersFolder) {
  WriteFile(medium_ / "setup.ini", "[EXEC]\npath=Tessavo/absent.pdf\n");
  fs::create_directories(medium_ / "elsewhere");
  // The stand-in opener refuses documents that are not there, as xdg-open does.
  WriteScript(medium_ / "desktop/xdg-open",
              "[ -e \"$1\" ] || exit 2\n" + NoteScript(medium_ / "explored"));
  ASSERT_EQ(RunSetup(medium_ / "elsewhere"), 0);
  ASSERT_TRUE(WaitFor([&] { return Exists(medium_ / "explored"); }));
  const std::string here = (medium_ / "elsewhere").string();
  EXPECT_EQ(ReadFile(medium_ / "explored"), here + "|1|" + medium_.Path().string());
}

} // namespace
} // namespace setup
