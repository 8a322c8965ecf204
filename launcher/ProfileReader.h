// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace setup {

// Reads `key` in `section` of an INI profile the way the Windows profile reader does:
// section and key names match without regard to ASCII case, blanks (ASCII white space and the
// DOS end-of-file mark, Ctrl+Z) around names and values are trimmed, a value wrapped in one pair
// of matching quotes loses them, the first matching section and key win, lines starting with ';'
// are comments, CR LF and LF line ends both work. The file is UTF-8, with or without a
// byte-order mark, or UTF-16 (either byte order) with its byte-order mark; the value comes back
// in UTF-8. The program's own reader (app/PrivateProfile) reads files alike.
//
// The value is copied into a buffer of `bufferChars` characters that keeps one for the
// terminator, so at most bufferChars - 1 characters (UTF-8 code points, never a split one) come
// back. A missing file, section or key yields `defaultValue`, cut the same way; so does a file
// that is not a plain file (a FIFO, a device) or is larger than 256 KiB.
std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferChars,
                                    const std::string& path);

} // namespace setup
