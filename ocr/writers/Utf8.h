#pragma once

#include <string>
#include <string_view>

// UTF-8 as the writers need it: recognised text arrives as UTF-8, and RTF and XML want code
// points. Malformed input never stops a document from being written.
namespace KOVA::writers {

// The code points of `text`; each malformed or overlong sequence, surrogate or value above
// U+10FFFF becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// Appends `codePoint` (at most U+10FFFF, not a surrogate) to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace KOVA::writers
