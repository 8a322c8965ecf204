// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <string>

// What a PDF for long-term archiving (PDF/A-2b) carries beyond a searchable PDF: its metadata as
// XMP, which must say what the document information dictionary says, and the colour space its
// device colours mean, as an ICC profile.
namespace KOVA::writers {

// What the document says about itself. Strings are UTF-8.
struct DocumentInfo {
  std::string title;
  std::string author;   // empty: none given
  std::string producer; // the program that wrote it; also its creator tool
  std::time_t created = 0;
};

// A date as the document information dictionary writes it, in UTC: "D:20240314091500Z".
std::string PdfDate(std::time_t time);

// The document information dictionary's body, "<< ... >>\n": title, author (when given),
// creator, producer, creation and modification date.
std::string InfoDictionary(const DocumentInfo& info);

// The XMP packet of a PDF/A-2b document of `info`, its entries those of InfoDictionary.
std::string ArchiveMetadata(const DocumentInfo& info);

// An ICC profile (version 2.1, display class) of the sRGB colour space, as IEC 61966-2.1 defines
// it: its primaries adapted to the D50 connection space, its white point and its tone curve.
std::string SrgbProfile();

// The user's name for the author of documents: the full name of the account, else its login
// name, else nothing.
std::string AccountName();

} // namespace KOVA::writers
