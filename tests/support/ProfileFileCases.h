// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One table of profile (INI) files for the two readers of the Windows profile format: the
// program's integer reader (app/) and the launcher's string reader (launcher/), which share no
// code. Each reader's test runs every case, so the two read files alike.

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace tessavo::test {

// Each case asks for a key in a section (UTF-8); the string reader is given the default "-1",
// the integer reader -1.
struct ProfileFileCase {
  const char* name;
  std::string content; // the file's bytes
  std::string text;    // what the string reader gives (UTF-8)
  int number;          // what the integer reader gives
  std::string section = "EXEC";
  std::string key = "path";
};

inline void PrintTo(const ProfileFileCase& profile, std::ostream* out) {
  *out << profile.name;
}

// `text` in UTF-16 with its byte-order mark, little or big endian.
inline std::string Utf16File(std::u16string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

inline std::vector<ProfileFileCase> ProfileFileCases() {
  const std::u16string utf16 = u"[EXEC]\r\npath=1031 \u00E9t\u00E9 \U0001F600\r\n";
  const std::string utf8 = "1031 \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80";
  const std::string e = "\xC3\xA9";        // e acute
  const std::string capitalE = "\xC3\x89"; // E acute
  const std::string noBreakSpace = "\xC2\xA0";
  return {
      {"Plain", "[EXEC]\npath=1046\n", "1046", 1046},
      {"CarriageReturnLineFeed", "[EXEC]\r\npath=1046\r\n", "1046", 1046},
      {"NoFinalLineEnd", "[EXEC]\npath=3", "3", 3},
      {"NamesInAnyCase", "[exec]\nPATH=7\n", "7", 7},
      {"BlanksAndTabsAroundNamesAndValues", "  [ EXEC ]  \r\n \t path \t=  12 34 \t\r\n", "12 34",
       12},
      {"NoBreakSpaceIsNoBlank", "[EXEC]\npath=" + noBreakSpace + "7\n", noBreakSpace + "7", 0},
      {"DosEndOfFileMarkIsABlank", "[EXEC]\npath=5\x1A", "5", 5},
      {"BlankLinesAndComments", "\n; path=1\n[EXEC]\n\n  ; path=2\npath=3\n", "3", 3},
      {"HashIsNoComment", "[EXEC]\n#path=1\npath=2\n", "2", 2},
      {"SemicolonInsideAValueBelongsToIt", "[EXEC]\npath=5 ; five\n", "5 ; five", 5},
      {"EqualsSignInsideAValue", "[EXEC]\npath=8=9\n", "8=9", 8},
      {"DoubleQuotesRemoved", "[EXEC]\npath=\"1043\"\n", "1043", 1043},
      {"SingleQuotesRemoved", "[EXEC]\npath='1043'\n", "1043", 1043},
      {"UnmatchedQuoteKept", "[EXEC]\npath=\"1043\n", "\"1043", 0},
      {"SignedNumber", "[EXEC]\npath=-12\n", "-12", -12},
      {"LettersAfterTheDigits", "[EXEC]\npath=1041abc\n", "1041abc", 1041},
      {"EmptyValue", "[EXEC]\npath=\n", "", -1},
      {"BlankValue", "[EXEC]\npath=  \t\n", "", -1},
      {"FirstKeyWins", "[EXEC]\npath=1\npath=2\n", "1", 1},
      {"FirstSectionWins", "[EXEC]\nother=1\n[EXEC]\npath=2\n", "-1", -1},
      {"KeyInAnotherSection", "[OTHER]\npath=1\n[EXEC]\nx=1\n", "-1", -1},
      {"KeyBeforeAnySection", "path=1\n[EXEC]\n", "-1", -1},
      {"KeyNameOnlyStartsTheSame", "[EXEC]\npathx=1\nxpath=2\n", "-1", -1},
      {"NamesBeyondAscii", "[Ex" + e + "c]\ncl" + e + "=5\n", "5", 5, "Ex" + e + "c", "cl" + e},
      // The names asked for are ASCII; other letters are compared as they are.
      {"OnlyAsciiLettersIgnoreCase", "[EX" + capitalE + "C]\nCL" + capitalE + "=5\n", "-1", -1,
       "Ex" + e + "c", "cl" + e},
      {"LineWithoutEqualsSign", "[EXEC]\npath\npath=3\n", "3", 3},
      {"UnclosedSectionHeader", "[EXEC\npath=3\n", "-1", -1},
      {"TextAfterTheSectionHeader", "[EXEC] ; the launcher\npath=3\n", "3", 3},
      {"EmptyFile", "", "-1", -1},
      {"Utf8", "[EXEC]\npath=" + utf8 + "\n", utf8, 1031},
      {"Utf8WithByteOrderMark", "\xEF\xBB\xBF[EXEC]\npath=" + utf8 + "\n", utf8, 1031},
      {"Utf16LittleEndian", Utf16File(utf16, false), utf8, 1031},
      {"Utf16BigEndian", Utf16File(utf16, true), utf8, 1031},
  };
}

// Files in `dir` that no reader may wait for or read without end, each of which must read as
// missing: a FIFO nobody writes to, a link to /dev/zero, and a plain file of 300 KB whose first
// line holds the key (more than a profile ever needs).
inline std::vector<std::pair<std::string, std::filesystem::path>> HostileProfileFiles(
    const std::filesystem::path& dir) {
  const std::filesystem::path fifo = dir / "fifo.ini";
  const std::filesystem::path zero = dir / "zero.ini";
  const std::filesystem::path large = dir / "large.ini";
  ::mkfifo(fifo.c_str(), 0600);
  std::filesystem::create_symlink("/dev/zero", zero);
  std::ofstream(large, std::ios::binary)
      << "[EXEC]\npath=7\n[guilng]\nguilng=7\n;" << std::string(300 * 1024, 'x') << "\n";
  return {{"FIFO", fifo}, {"link to /dev/zero", zero}, {"300 KB", large}};
}

} // namespace tessavo::test
