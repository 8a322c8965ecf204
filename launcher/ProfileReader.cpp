// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/ProfileReader.h"

#include <cerrno>
#include <cstdint>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace setup {
namespace {

// Plenty for a launcher's profile of a key or two.
constexpr std::size_t kMaxProfileBytes = 256 * 1024;

// ASCII white space, and the DOS end-of-file mark that old media leave at the end of a file.
constexpr std::string_view kBlanks = " \t\r\n\v\f\x1A";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Folds A to Z only; bytes of non-ASCII letters must match exactly, so "É" and "é" differ.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Needs two characters, so a lone quote stays. One pair goes: ""a"" becomes "a" with its inner
// quotes. Blanks inside the quotes survive, as the caller trims beforehand.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Keeps at most `maxChars` UTF-8 code points; continuation bytes never start a character.
std::string CutToChars(std::string_view text, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) != 0x80) {
      // Stops at the byte that starts one character too many, so the last kept one is whole: with
      // maxChars 1, C3 A9 61 gives C3 A9.
      if (chars == maxChars) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

// Writes one code point in one to four bytes: U+20AC becomes E2 82 AC. Surrogates are not checked
// here; the caller replaces them first.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 text after its byte-order mark as UTF-8; a surrogate without its partner becomes
// U+FFFD, an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  const auto unitAt = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char32_t unit = unitAt(i);
    // The bound on i + 3 makes sure both bytes of the second unit are there before it is read.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unitAt(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
        i += 2;
        continue;
      }
    }
    AppendUtf8(unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : unit, out);
  }
  return out;
}

// The file's text as UTF-8: UTF-16 when a byte-order mark says so, else taken as UTF-8 (a
// byte-order mark of its own removed).
// A file that is not a plain one (a FIFO would keep the launcher waiting, /dev/zero would fill its
// memory) or larger than a profile can be reads as missing.
std::optional<std::string> ReadBytes(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> bytes;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) <= kMaxProfileBytes) {
    bytes.emplace();
    char buffer[16384];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got < 0) bytes.reset();
        break;
      }
      bytes->append(buffer, static_cast<std::size_t>(got));
      // Bounded by what is read: the file may grow while it is read.
      if (bytes->size() > kMaxProfileBytes) {
        bytes.reset();
        break;
      }
    }
  }
  ::close(fd);
  return bytes;
}

std::optional<std::string> ReadText(const std::string& path) {
  std::optional<std::string> read = ReadBytes(path);
  if (!read) return std::nullopt;
  std::string& bytes = *read;
  const std::string_view view = bytes;
  if (view.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(view.substr(2), false);
  if (view.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(view.substr(2), true);
  if (view.substr(0, 3) == "\xEF\xBB\xBF") bytes.erase(0, 3);
  return bytes;
}

// Gives nullopt when the file, section or key is missing. A key with nothing after its "=" is
// found and gives an empty string, so the default does not replace it.
std::optional<std::string> FindValue(std::string_view section, std::string_view key,
                                     const std::string& path) {
  const std::optional<std::string> text = ReadText(path);
  if (!text) return std::nullopt;
  bool inSection = false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    // CR LF line ends lose their CR with the blanks.
    const auto end = rest.find('\n');
    std::string_view view = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    view = Trim(view);
    if (view.empty() || view.front() == ';') continue;
    if (view.front() == '[') {
      const auto close = view.find(']');
      // A header without "]" is skipped and leaves the current section in force.
      if (close == std::string_view::npos) continue;
      if (inSection) return std::nullopt; // the first matching section wins
      inSection = EqualsNoCase(Trim(view.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    // Splits at the first "=", so "path=a=b" gives "a=b".
    const auto equals = view.find('=');
    if (equals == std::string_view::npos) continue;
    if (EqualsNoCase(Trim(view.substr(0, equals)), key)) {
      return std::string(Unquote(Trim(view.substr(equals + 1))));
    }
  }
  return std::nullopt;
}

} // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferChars,
                                    const std::string& path) {
  // Without this, bufferChars - 1 would wrap around to the largest size and cut nothing.
  if (bufferChars == 0) return {};
  const auto found = FindValue(section, key, path);
  // The default is trimmed like a value from the file but keeps its quotes.
  return CutToChars(found ? std::string_view(*found) : Trim(defaultValue), bufferChars - 1);
}

} // namespace setup
