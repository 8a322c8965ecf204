// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

namespace tessavo {

// Reads `key` in `section` of a profile (INI) file as an integer, by the rules of the Windows
// profile reader that installers write these files for:
// - section and key names match without regard to the case of ASCII letters; blanks (ASCII white
//   space and the DOS end-of-file mark, Ctrl+Z) around names and values are trimmed; the first
//   matching section and the first matching key in it win; lines starting with ';' are
//   comments; a value wrapped in one pair of matching quotes loses them; CR LF and LF line ends
//   both work;
// - the file may be UTF-8 (with or without a byte-order mark) or UTF-16 (either byte order)
//   with its byte-order mark;
// - the value is read as an optional sign and the decimal digits that follow, up to the first
//   other character, wrapping at 32 bits; a value that does not begin so reads as 0.
// A missing file, section or key, or an empty value, gives `defaultValue`; so does a file that is
// not a plain file (a FIFO, a device) or is larger than 256 KiB. The launcher's reader
// (launcher/ProfileReader) reads files alike; the two share no code.
int GetPrivateProfileInt(QStringView section, QStringView key, int defaultValue,
                         const QString& path);

} // namespace tessavo
