// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PrivateProfile.h"

#include "tests/support/ProfileFileCases.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace tessavo {
namespace {

using test::TempDir;
using test::WriteFile;

// The folder exists just for this call, so the read must finish before the return removes it. A
// default of -1 keeps "key not found" apart from 0, the result for a value without digits.
int ReadFrom(const std::string& content, int defaultValue = -1) {
  TempDir dir;
  WriteFile(dir / "setup.ini", content);
  return GetPrivateProfileInt(u"guilng", u"guilng", defaultValue,
                              QString::fromStdString((dir / "setup.ini").string()));
}

// The bytes of a character array literal, embedded zeros included.
template <std::size_t N> std::string Bytes(const char (&text)[N]) {
  // Passing the length explicitly keeps embedded zeros; building from the pointer alone would stop
  // at the first one. `N - 1` drops just the terminator the compiler appends, so the zero written
  // at the end of `kUtf16` stays as the high byte of its line end.
  return std::string(text, N - 1);
}

// "[guilng]\nguilng=1031\n" in UTF-16 little endian with its byte-order mark.
constexpr char kUtf16[] = "\xFF\xFE[\0g\0u\0i\0l\0n\0g\0]\0\n\0g\0u\0i\0l\0n\0g\0=\0"
                          "1\0"
                          "0\0"
                          "3\0"
                          "1\0"
                          "\n\0";
constexpr char kGarbage[] = "\x00\xFF[\x01=\n\x80";

TEST(PrivateProfile, ReadsIntegersByTheWindowsProfileRules) {
  const struct {
    const char* what;
    std::string content;
    int expected;
  } cases[] = {
      {"plain", "[guilng]\nguilng=1046\n", 1046},
      {"names in any case, blanks, CR LF", "  [ GUILNG ]\r\n  GuiLng  =  2070  \r\n", 2070},
      {"leading digits only", "[guilng]\nguilng=1041abc\n", 1041},
      {"no digits", "[guilng]\nguilng=abc\n", 0},
      {"digits after a blank inside", "[guilng]\nguilng=x 12\n", 0},
      {"empty value", "[guilng]\nguilng=\n", -1},
      {"quoted", "[guilng]\nguilng=\"1043\"\n", 1043},
      {"negative", "[guilng]\nguilng=-12\n", -12},
      {"plus sign", "[guilng]\nguilng=+7\n", 7},
      {"wraps at 32 bits", "[guilng]\nguilng=99999999999\n", 1215752191},
      {"comments", "; [guilng]\n[guilng]\n;guilng=5\nguilng=6\n", 6},
      {"first key wins", "[guilng]\nguilng=5\nguilng=6\n", 5},
      {"first section wins", "[guilng]\nother=1\n[guilng]\nguilng=9\n", -1},
      {"key in another section", "[other]\nguilng=7\n[guilng]\nx=1\n", -1},
      {"key before any section", "guilng=7\n", -1},
      {"line without '='", "[guilng]\nguilng\nguilng=3\n", 3},
      {"unclosed section header", "[guilng\nguilng=3\n", -1},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[guilng]\nguilng=1049\n", 1049},
      {"UTF-16 with byte-order mark", Bytes(kUtf16), 1031},
      {"empty file", "", -1},
      {"binary garbage", Bytes(kGarbage), -1},
  };
  // 99999999999 less 23 times 4294967296 leaves 1215752191, the number expected in the wrapping
  // case.
  for (const auto& c : cases) EXPECT_EQ(ReadFrom(c.content), c.expected) << c.what;
}

// The cases the launcher's reader runs too: both read a file alike.
class SharedProfileCases : public ::testing::TestWithParam<test::ProfileFileCase> {};

TEST_P(SharedProfileCases, ReadLikeTheLaunchersReader) {
  TempDir dir;
  WriteFile(dir / "setup.ini", GetParam().content);
  EXPECT_EQ(GetPrivateProfileInt(QString::fromStdString(GetParam().section),
                                 QString::fromStdString(GetParam().key), -1,
                                 QString::fromStdString((dir / "setup.ini").string())),
            GetParam().number);
}

// The generator's result becomes part of the test name, so each shared case needs a unique name
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WindowsProfileFormat, SharedProfileCases,
                         ::testing::ValuesIn(test::ProfileFileCases()),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(PrivateProfile, MissingFileGivesTheDefault) {
  TempDir dir;
  EXPECT_EQ(GetPrivateProfileInt(u"guilng", u"guilng", 42,
                                 QString::fromStdString((dir / "setup.ini").string())),
            42);
}

TEST(PrivateProfile, AFileThatIsNotASmallPlainFileGivesTheDefault) {
  TempDir dir;
  for (const auto& [name, path] : test::HostileProfileFiles(dir.Path()))
    EXPECT_EQ(GetPrivateProfileInt(u"guilng", u"guilng", 42, QString::fromStdString(path.string())),
              42)
        << name;
}

} // namespace
} // namespace tessavo
