// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/IniSettingsStore.h"

#include "base/StoredSettings.h"
#include "base/Trace.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace tessavo {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class IniSettingsStoreTest : public ::testing::Test {
protected:
  std::filesystem::path File() const { return dir_ / "Tessavo" / "tessavo.conf"; }
  IniSettingsStore Store() const {
    return IniSettingsStore(QString::fromStdString(File().string()));
  }
  // The default -7 is a value that no test stores under this key, so getting it back means the
  // entry was absent or rejected.
  int Language(const IniSettingsStore& store) const {
    return store.GetProfileInt(kSettingsSection, settings::kLanguage, -7);
  }

  TempDir dir_;
};

TEST_F(IniSettingsStoreTest, EmptyStoreGivesEveryReaderItsDefault) {
  const auto store = Store();
  // Asking for the same key with two different defaults shows that the answer comes from the
  // caller and not from a default built into the store.
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kLanguage, 0), 0);
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kLanguage, 9), 9);
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kScanColor, 1), 1);
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kMaxWnd, 0), 0);
  EXPECT_TRUE(store.GetProfileBinary(kSettingsSection, settings::kWindowPlacement).empty());
  EXPECT_EQ(settings::ReadWindowPlacement(store), settings::WindowPlacementRecord{});
  EXPECT_FALSE(std::filesystem::exists(File())) << "reading creates nothing";
}

TEST_F(IniSettingsStoreTest, ValuesSurviveInTheFileAsAPersonCanReadThem) {
  std::vector<std::uint8_t> placement(settings::kWindowPlacementSize);
  // The bytes run from 240 to 255 and then on from 0, so the record holds a zero byte and values
  // outside ASCII, which have to survive a text file.
  std::iota(placement.begin(), placement.end(), std::uint8_t{240}); // wraps through 0
  {
    // The inner block destroys the writing store first, so nothing below is read back from the
    // object that wrote it.
    auto store = Store();
    store.WriteProfileInt(kSettingsSection, settings::kLanguage, -999);
    store.WriteProfileInt(kSettingsSection, settings::kRecognitionLanguageCount, 2);
    store.WriteProfileInt(kSettingsSection, settings::RecognitionLanguageKey(0), 3);
    store.WriteProfileInt(kSettingsSection, settings::RecognitionLanguageKey(1), 2);
    store.WriteProfileInt(kSettingsSection, settings::kMaxWnd, 1);
    store.WriteProfileBinary(kSettingsSection, settings::kWindowPlacement, placement);
  }
  const std::string text = ReadFile(File());
  EXPECT_NE(text.find("[Tessavo]"), std::string::npos) << text;
  EXPECT_NE(text.find("Language=-999"), std::string::npos) << text;
  EXPECT_NE(text.find("OCRScanLanguageCount=2"), std::string::npos) << text;
  EXPECT_NE(text.find("OCRScanLanguage1=2"), std::string::npos) << text;

  const auto store = Store(); // a later run
  EXPECT_EQ(Language(store), -999);
  // Each default here and below differs from the stored value, so a lost entry can't pass as a
  // correct one.
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kRecognitionLanguageCount, 0), 2);
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::RecognitionLanguageKey(0), 1), 3);
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::RecognitionLanguageKey(1), 1), 2);
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kMaxWnd, 0), 1);
  EXPECT_EQ(store.GetProfileBinary(kSettingsSection, settings::kWindowPlacement), placement);
  EXPECT_EQ(store.GetProfileInt("Other", settings::kLanguage, 5), 5) << "sections are apart";
}

TEST_F(IniSettingsStoreTest, EveryReadSeesTheFileAsItIsNow) {
  auto store = Store();
  store.WriteProfileInt(kSettingsSection, settings::kLanguage, 7);
  EXPECT_EQ(Language(store), 7);
  // The temporary object writes through the same path while `store` is still alive and has already
  // read 7; the next read must give 12.
  Store().WriteProfileInt(kSettingsSection, settings::kLanguage, 12); // another instance
  EXPECT_EQ(Language(store), 12);
  WriteFile(File(), "; edited by hand\n[Tessavo]\nLanguage=17\n");
  EXPECT_EQ(Language(store), 17);
}

// Another program changes the file between two operations of the store and leaves its size and
// modification time as they were, as two writes of the same size within one tick of the file
// system's clock do. The next read sees the change, and the next write keeps it.
TEST_F(IniSettingsStoreTest, AChangeThatKeepsTheFilesSizeAndTimeIsSeen) {
  // Replaces `from` with `to`, which must have the same length, and puts the old modification time
  // back. A failed ASSERT leaves only this lambda: the test is marked as failed but its body runs
  // on.
  const auto changeKeepingSizeAndTime = [this](const std::string& from, const std::string& to) {
    struct stat before {};
    ASSERT_EQ(::stat(File().c_str(), &before), 0);
    std::string text = ReadFile(File());
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << text;
    WriteFile(File(), text.replace(at, from.size(), to));
    // The first entry is the access time, which UTIME_OMIT leaves alone; the second restores the
    // modification time to the nanosecond.
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, File().c_str(), times, 0), 0);
    // Proves the premise of the test: if size or time did differ, a store that only compared those
    // two would pass as well.
    struct stat after {};
    ASSERT_EQ(::stat(File().c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  };
  const auto maxWnd = [](const IniSettingsStore& store) {
    return store.GetProfileInt(kSettingsSection, settings::kMaxWnd, -7);
  };
  auto store = Store();
  store.WriteProfileInt(kSettingsSection, settings::kLanguage, 11);
  store.WriteProfileInt(kSettingsSection, settings::kMaxWnd, 0);
  // These reads make the store see the old content before it changes, so a value kept from here
  // would show up below as 11 or 0.
  ASSERT_EQ(Language(store), 11);
  ASSERT_EQ(maxWnd(store), 0);

  changeKeepingSizeAndTime("Language=11", "Language=12");
  EXPECT_EQ(Language(store), 12);

  changeKeepingSizeAndTime("MaxWnd=0", "MaxWnd=1");
  // This write concerns another key, yet it must start from the file as it is now. Writing out the
  // earlier state with Language=13 would bring MaxWnd=0 back.
  store.WriteProfileInt(kSettingsSection, settings::kLanguage, 13);
  EXPECT_EQ(maxWnd(store), 1) << "the write put back a value another program had changed";
  EXPECT_EQ(Language(store), 13);
}

// Two writers at once, each with a key of its own (two instances of the program, say): neither
// puts back an older value of the other's key.
TEST_F(IniSettingsStoreTest, WritersAtTheSameTimeLoseNoChange) {
  constexpr int kWrites = 10;
  // Runs once on the second thread and once on this one. Each run makes its own store, so the two
  // writers share nothing but the file.
  const auto writeAll = [this](std::string_view key) {
    auto store = Store();
    for (int value = 1; value <= kWrites; ++value)
      store.WriteProfileInt(kSettingsSection, key, value);
  };
  std::thread other(writeAll, settings::kMaxWnd);
  writeAll(settings::kScanColor);
  other.join();
  const auto store = Store();
  // A 9 here would mean that the other writer read the file before the tenth write and put its old
  // copy back afterwards.
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kMaxWnd, 0), kWrites);
  EXPECT_EQ(store.GetProfileInt(kSettingsSection, settings::kScanColor, 0), kWrites);
}

TEST_F(IniSettingsStoreTest, HandWrittenValuesThatAreNoIntegerReadAsAbsent) {
  // The limits of int are read exactly, and one past the upper limit counts as absent instead of
  // being clamped. Spaces around a number are dropped, but trailing letters, hex notation, lists
  // and byte strings are refused, and the key's case matters. The smallest int is written as
  // -2147483647 - 1 because 2147483648 alone does not fit an int.
  const struct {
    const char* line;
    int expected;
  } cases[] = {
      {"Language=25", 25},
      {"Language=  -999  ", -999},
      {"Language=2147483647", 2147483647},
      {"Language=-2147483648", -2147483647 - 1},
      {"Language=2147483648", -7},
      {"Language=99999999999999999999", -7},
      {"Language=abc", -7},
      {"Language=12abc", -7},
      {"Language=0x10", -7},
      {"Language=", -7},
      {"Language=1, 2", -7},
      {"Language=@ByteArray(12)", -7},
      {"language=4", -7},
  };
  // One store serves all cases, so each round also relies on the file being read afresh.
  const auto store = Store();
  for (const auto& c : cases) {
    WriteFile(File(), std::string("[Tessavo]\n") + c.line + "\n");
    EXPECT_EQ(Language(store), c.expected) << c.line;
  }
}

TEST_F(IniSettingsStoreTest, OnlyAStoredByteStringReadsAsBytes) {
  const auto store = Store();
  // Plain text under the key is not converted to bytes; only the @ByteArray(...) form that
  // QSettings uses for byte arrays is accepted.
  WriteFile(File(), "[Tessavo]\nWP=hello\n");
  EXPECT_TRUE(store.GetProfileBinary(kSettingsSection, settings::kWindowPlacement).empty());
  WriteFile(File(), "[Tessavo]\nWP=@ByteArray(abc)\n");
  EXPECT_EQ(store.GetProfileBinary(kSettingsSection, settings::kWindowPlacement),
            (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(settings::ReadWindowPlacement(store), settings::WindowPlacementRecord{})
      << "a record of 3 bytes is ignored";
}

TEST_F(IniSettingsStoreTest, AFileThatIsNoProfileGivesDefaults) {
  constexpr char kGarbage[] = "\0\xFF[Tess\x01\n=\n@Variant(\\0\n";
  // The text contains a zero byte at its very start, so the length is passed explicitly; built
  // from the pointer alone, the string would be empty. The -1 leaves out the literal's closing
  // zero.
  WriteFile(File(), std::string(kGarbage, sizeof kGarbage - 1));
  auto store = Store();
  EXPECT_EQ(Language(store), -7);
  EXPECT_TRUE(store.GetProfileBinary(kSettingsSection, settings::kWindowPlacement).empty());

  // Capturing starts after the first reads. The single line expected below therefore belongs to
  // the write, and the read that follows it must not add a second one.
  TraceCapture trace;
  store.WriteProfileInt(kSettingsSection, settings::kLanguage, 19);
  EXPECT_EQ(Language(store), 19) << "the program can go on storing its settings";
  EXPECT_EQ(trace.Count("settings: rewrote " + File().string() + ", which had unreadable lines\n"),
            1u)
      << trace.Text();
}

TEST_F(IniSettingsStoreTest, AFailedWriteGoesUnnoticedAndReadsGiveDefaults) {
  // A plain file in the folder's place makes the path impossible to create, even for root, whom
  // missing permissions would not stop.
  WriteFile(dir_ / "Tessavo", "a file where the folder should be");
  auto store = Store();
  TraceCapture trace;
  store.WriteProfileInt(kSettingsSection, settings::kLanguage, 7);
  store.WriteProfileBinary(kSettingsSection, settings::kWindowPlacement,
                           std::vector<std::uint8_t>(44, 1));
  // The value just written is not served from memory either: what did not reach the file reads as
  // absent.
  EXPECT_EQ(Language(store), -7);
  EXPECT_TRUE(store.GetProfileBinary(kSettingsSection, settings::kWindowPlacement).empty());
  const std::string line = "settings: cannot write " + File().string() + "\n";
  // Two lines are expected, one for the integer write and one for the binary write.
  EXPECT_EQ(trace.Count(line), 2u) << trace.Text();
}

TEST(IniSettingsStoreLocation, FileIsNamedAfterTheExecutableUnderTheUsersConfigFolder) {
  TempDir config;
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // The value is copied because setenv may invalidate the pointer from getenv; afterwards `saved`
  // only tells whether the variable was set at all.
  const std::string previous = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
  const QString folder = QString::fromStdString(config.Path().string());
  EXPECT_EQ(IniSettingsStore::DefaultFilePath(QStringLiteral("/usr/bin/tessavo")),
            folder + QStringLiteral("/Tessavo/tessavo.conf"));
  // Neither the program's folder nor its suffix matters: /opt/x/tessavo.bin gives the same file as
  // /usr/bin/tessavo.
  EXPECT_EQ(IniSettingsStore::DefaultFilePath(QStringLiteral("/opt/x/tessavo.bin")),
            folder + QStringLiteral("/Tessavo/tessavo.conf"));
  // The environment belongs to the whole test process, so it is put back for later tests. A
  // variable that was unset is removed again, not left empty. The checks above use EXPECT, so this
  // is reached even when they fail.
  if (saved) {
    ::setenv("XDG_CONFIG_HOME", previous.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

} // namespace
} // namespace tessavo
