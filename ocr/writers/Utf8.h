// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// UTF-8 as the writers need it: recognised text arrives as UTF-8, and RTF and XML want code
// points. Malformed input never stops a document from being written.
namespace KOVA::writers {

// The code points of `text`; each malformed or overlong sequence, surrogate or value above
// U+10FFFF becomes U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

// The characters of `text` that a document may hold: as DecodeUtf8, and then U+FFFE and U+FFFF
// (not characters) become U+FFFD, and every control character but the tab (U+0000 to U+001F,
// U+007F to U+009F, line breaks included: the writers make the lines) a space. What XML 1.0
// and RTF readers refuse, and what would break a line of plain text, is thus gone.
std::u32string DocumentCharacters(std::string_view text);

// DocumentCharacters of `text` as UTF-8.
std::string DocumentText(std::string_view text);

// Appends `codePoint` (at most U+10FFFF, not a surrogate) to `out` as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace KOVA::writers
