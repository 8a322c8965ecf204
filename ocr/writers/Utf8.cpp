// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/Utf8.h"

namespace KOVA::writers {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

} // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string decoded;
  decoded.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    char32_t value = 0;
    // The least value that needs this many bytes. C0 80 decodes to 0, which is below 0x80, so it
    // is refused as overlong.
    char32_t smallest = 0;
    if (lead < 0x80) {
      decoded += lead;
      ++at;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      length = 2, value = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, value = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, value = lead & 0x07u, smallest = 0x10000;
    } else {
      decoded += kReplacement; // a stray continuation byte or an invalid lead byte
      ++at;
      continue;
    }
    // Taking stops at the first byte that does not continue the sequence, and that byte is decoded
    // afresh: E2 82 41 gives one U+FFFD and then "A". As the lead is already counted, the loop
    // moves on even when nothing follows it.
    size_t taken = 1;
    while (taken < length && at + taken < text.size() &&
           IsContinuation(static_cast<unsigned char>(text[at + taken]))) {
      value = (value << 6) | (static_cast<unsigned char>(text[at + taken]) & 0x3Fu);
      ++taken;
    }
    const bool valid = taken == length && value >= smallest && value <= 0x10FFFF &&
                       (value < 0xD800 || value > 0xDFFF);
    decoded += valid ? value : kReplacement;
    at += taken;
  }
  return decoded;
}

std::u32string DocumentCharacters(std::string_view text) {
  std::u32string characters = DecodeUtf8(text);
  for (char32_t& c : characters) {
    if (c == 0xFFFE || c == 0xFFFF)
      c = kReplacement;
    else if ((c < 0x20 && c != U'\t') || (c >= 0x7F && c <= 0x9F))
      c = U' ';
  }
  return characters;
}

std::string DocumentText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : DocumentCharacters(text)) AppendUtf8(out, c);
  return out;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  const auto put = [&out](char32_t bits) { out += static_cast<char>(bits); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

} // namespace KOVA::writers
