// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a reader of each document format demands, checked in-process on the bytes the writers
// give. Each returns an empty string when the document passes, else what is wrong with it.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessavo::fuzz {

// Plain text: valid UTF-8 (no overlong form, surrogate or value above U+10FFFF), no U+FFFE or
// U+FFFF, no control character but tab, line feed and form feed, and `pages` - 1 form feeds.
std::string CheckPlainText(std::string_view text, std::size_t pages);

// RTF: 7-bit printable ASCII and line feeds; one group that opens the document and closes at its
// end, never closing more than it opened; only the control words and symbols the writer is
// meant to use, each \uN a signed 16-bit value with its one fallback character; page sizes and
// margins within what word processors take; `pages` - 1 section breaks.
std::string CheckRtf(std::string_view rtf, std::size_t pages);

// HTML: valid UTF-8 without control characters but line feeds and tabs; a document of the
// elements the writer is meant to use, each opened element closed in order (meta and col have no
// end tag), attribute values quoted without <, > or " in them, text with no < or > and every &
// one of the references the writer makes; `pages` - 1 page breaks.
std::string CheckHtml(std::string_view html, std::size_t pages);

// An Office Open XML package (DOCX, XLSX), given as bytes or as a file: a consistent zip archive
// holding at least `required` parts (names separated by spaces), each of its .xml and .rels parts
// well-formed XML 1.0 with namespaces. `sections` counts the WordprocessingML sections
// (w:sectPr) found in all parts.
struct PackageReport {
  std::string error;
  std::size_t sections = 0;
};
PackageReport CheckPackage(std::string_view bytes, std::string_view required);
PackageReport CheckPackageFile(const std::filesystem::path& file, std::string_view required);

} // namespace tessavo::fuzz
