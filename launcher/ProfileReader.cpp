#include "launcher/ProfileReader.h"

#include <fstream>
#include <optional>

namespace setup {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Trim(std::string_view text) {
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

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
      if (chars == maxChars) return std::string(text.substr(0, i));
      ++chars;
    }
  }
  return std::string(text);
}

std::optional<std::string> FindValue(std::string_view section, std::string_view key,
                                     const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string line;
  bool inSection = false;
  bool firstLine = true;
  while (std::getline(in, line)) {
    std::string_view view = line;
    if (firstLine && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
    firstLine = false;
    view = Trim(view);
    if (view.empty() || view.front() == ';') continue;
    if (view.front() == '[') {
      const auto close = view.find(']');
      if (close == std::string_view::npos) continue;
      if (inSection) return std::nullopt; // the first matching section wins
      inSection = EqualsNoCase(Trim(view.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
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
  if (bufferChars == 0) return {};
  const auto found = FindValue(section, key, path);
  return CutToChars(found ? std::string_view(*found) : Trim(defaultValue), bufferChars - 1);
}

} // namespace setup
