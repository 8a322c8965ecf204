// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/ProfileReader.h"

#include "tests/support/ProfileFileCases.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

using tessavo::test::TempDir;
using tessavo::test::WriteFile;

struct ProfileCase {
  const char* name;
  std::string content;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const ProfileCase& testCase, std::ostream* out) {
  *out << testCase.name;
}

class ProfileReaderCases : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileReaderCases, ReadsEXECPath) {
  TempDir dir;
  WriteFile(dir / "setup.ini", GetParam().content);
  // The size of 1000 is far above the length of the values in the table, so no result here is cut.
  // The default is empty, so an expected "" in the table means that the key was not found.
  EXPECT_EQ(GetPrivateProfileString("EXEC", "path", "", 1000, (dir / "setup.ini").string()),
            GetParam().expected);
}

// FirstSectionWins shows that the search ends with the first [EXEC]: the second one holds a path,
// yet the default comes back.
INSTANTIATE_TEST_SUITE_P(
    WindowsProfileFormat, ProfileReaderCases,
    ::testing::Values(
        ProfileCase{"Plain", "[EXEC]\npath=bin/tessavo\n", "bin/tessavo"},
        ProfileCase{"NamesIgnoreCase", "[exec]\nPATH=x\n", "x"},
        ProfileCase{"BlanksTrimmed", "  [ EXEC ]  \r\n  path  =   a b c  \r\n", "a b c"},
        ProfileCase{"QuotesRemoved", "[EXEC]\npath=\"/media/disk/my setup\"\n",
                    "/media/disk/my setup"},
        ProfileCase{"UnmatchedQuoteKept", "[EXEC]\npath=\"abc\n", "\"abc"},
        ProfileCase{"ByteOrderMark", "\xEF\xBB\xBF[EXEC]\npath=x\n", "x"},
        ProfileCase{"CommentsSkipped", "; path=no\n[EXEC]\n;path=no\npath=yes\n", "yes"},
        ProfileCase{"OtherSectionIgnored", "[OTHER]\npath=no\n[EXEC]\nkey=1\npath=yes\n", "yes"},
        ProfileCase{"FirstKeyWins", "[EXEC]\npath=first\npath=second\n", "first"},
        ProfileCase{"FirstSectionWins", "[EXEC]\nnone=1\n[EXEC]\npath=second\n", ""},
        ProfileCase{"KeyMissing", "[EXEC]\npathx=1\n", ""},
        ProfileCase{"SectionMissing", "path=top\n", ""},
        ProfileCase{"EqualsInValue", "[EXEC]\npath=a=b\n", "a=b"},
        ProfileCase{"NoFinalNewline", "[EXEC]\npath=end", "end"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The cases the program's own reader runs too: both read a file alike.
class SharedProfileCases : public ::testing::TestWithParam<tessavo::test::ProfileFileCase> {};

TEST_P(SharedProfileCases, ReadLikeTheProgramsReader) {
  TempDir dir;
  WriteFile(dir / "setup.ini", GetParam().content);
  // The default "-1" keeps a key that is not found distinct from one whose value is empty.
  EXPECT_EQ(GetPrivateProfileString(GetParam().section, GetParam().key, "-1", 1000,
                                    (dir / "setup.ini").string()),
            GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(WindowsProfileFormat, SharedProfileCases,
                         ::testing::ValuesIn(tessavo::test::ProfileFileCases()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ProfileReader, MissingFileGivesTheDefault) {
  EXPECT_EQ(GetPrivateProfileString("EXEC", "path", "fallback", 1000, "/nonexistent/setup.ini"),
            "fallback");
  EXPECT_EQ(GetPrivateProfileString("EXEC", "path", "", 1000, "/nonexistent/setup.ini"), "");
}

TEST(ProfileReader, BufferKeepsOneCharacterForTheTerminator) {
  TempDir dir;
  WriteFile(dir / "p.ini", "[EXEC]\npath=abcdef\n");
  const auto path = (dir / "p.ini").string();
  // One place of the size goes to the terminator: 4 leaves three characters of "abcdef", and 7 is
  // the smallest size that returns all six. Sizes 1 and 0 leave no room for text.
  EXPECT_EQ(GetPrivateProfileString("EXEC", "path", "", 4, path), "abc");
  EXPECT_EQ(GetPrivateProfileString("EXEC", "path", "", 7, path), "abcdef");
  EXPECT_EQ(GetPrivateProfileString("EXEC", "path", "", 1, path), "");
  EXPECT_EQ(GetPrivateProfileString("EXEC", "path", "", 0, path), "");
}

TEST(ProfileReader, CutNeverSplitsACharacter) {
  TempDir dir;
  WriteFile(dir / "p.ini", "[EXEC]\npath=\xC3\xA9t\xC3\xA9\n"); // "été"
  const auto path = (dir / "p.ini").string();
  // The size counts characters, not bytes: 2 leaves room for one character, and that is the
  // two-byte é. A size of 3 gives two characters in three bytes.
  EXPECT_EQ(GetPrivateProfileString("EXEC", "path", "", 2, path), "\xC3\xA9");
  EXPECT_EQ(GetPrivateProfileString("EXEC", "path", "", 3, path), "\xC3\xA9t");
}

TEST(ProfileReader, AFileThatIsNotASmallPlainFileGivesTheDefault) {
  TempDir dir;
  for (const auto& [name, path] : tessavo::test::HostileProfileFiles(dir.Path()))
    EXPECT_EQ(GetPrivateProfileString("EXEC", "path", "none", 1000, path.string()), "none") << name;
}

} // namespace
} // namespace setup
