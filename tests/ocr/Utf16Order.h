// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessavo::test {

// The UTF-16 form of a UTF-8 string; nullopt when the bytes are not well-formed UTF-8 (overlong
// forms, surrogates, values above U+10FFFF and cut sequences included).
inline std::optional<std::u16string> Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
      length = 1, value = lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
      length = 2, value = lead & 0x1Fu, lowest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3, value = lead & 0x0Fu, lowest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
      length = 4, value = lead & 0x07u, lowest = 0x10000;
    } else {
      return std::nullopt;
    }
    if (utf8.size() - at < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[at + k]);
      if ((next & 0xC0u) != 0x80u) return std::nullopt;
      value = (value << 6) | (next & 0x3Fu);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000)) {
      return std::nullopt;
    }
    if (value < 0x10000) {
      out.push_back(static_cast<char16_t>(value));
    } else {
      value -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    }
    at += length;
  }
  return out;
}

// Orders two well-formed UTF-8 strings as their UTF-16 code units compare. This differs from
// byte (code point) order where a character above U+FFFF meets one from U+E000 to U+FFFF: its
// surrogates (U+D800 to U+DFFF) put it first.
inline std::strong_ordering CompareUtf16(std::string_view a, std::string_view b) {
  return Utf8ToUtf16(a).value() <=> Utf8ToUtf16(b).value();
}

} // namespace tessavo::test
