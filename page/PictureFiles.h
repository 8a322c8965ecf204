// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PagePicture.h"

#include <optional>
#include <string>

// Picture files of the page: loading one as a page, with the reason when it cannot be, and
// writing the page as one.
namespace tessavo::page {

// Why a picture file gave no page. The kinds a program words for itself come first; the rest
// carry the reader's own words in the detail.
enum class LoadFailure {
  None,
  LinkLoop,        // the path's symbolic links go round in a loop
  PathNoAccess,    // no permission to reach the file (a folder on the way)
  PathNotAFolder,  // a part of the path before its last is not a folder
  Missing,         // the file does not exist
  Folder,          // it is a folder
  NotARegularFile, // a pipe, a device or a socket
  NoPermission,    // no permission to read it
  CannotOpen,      // another reason the system gave for not opening it
  NoSuchPage,      // the file holds fewer pictures
  SizeUnknown,     // its size cannot be checked before it is decoded
  TooLarge,        // more pixels than a page can be
  CutShort,        // its pixel data is missing or cut short
  NotAPicture,     // no picture of a type that can be read (unknown type or damaged)
};

// What a load gives: the page, or why there is none.
struct LoadedPicture {
  PagePicture picture; // 8-bit grey or 24-bit colour, its resolution as the file records it
  LoadFailure failure = LoadFailure::None;
  // The failure in a few words for the user ("it is a folder", "it is W x H pixels, more than
  // a page can be ..."); empty after a load that worked.
  std::string detail;
  // Pictures in the file (pages of a TIFF, frames of a GIF): at least 1 once its type was told,
  // 0 when it was none that can be read (or could not be opened).
  int pages = 0;
  explicit operator bool() const { return !picture.Empty(); }
};

// Picture `page` (from 0) of the file at `path` (a byte string, as the system names it), brought
// to 8-bit grey (palette entry i is grey i) or 24-bit colour. Only a regular file is read, and
// never blocks; a picture is measured before it is decoded and refused when larger than a page
// can be: at most 30000 pixels a side, 76 million pixels and 512 MiB while decoded.
LoadedPicture LoadPicture(const std::string& path, int page = 0);

// Pictures in the file at `path`, read from its headers alone: at least 1 (also for a file
// that cannot be read, which LoadPicture then refuses).
int PictureFilePages(const std::string& path);

// Why `path` leads to no regular file this user may read, found without opening it: one of the
// kinds from LinkLoop to NoPermission, with the detail in the reader's words; nothing when it
// does.
struct Unreadable {
  LoadFailure failure;
  std::string detail;
};
std::optional<Unreadable> CheckReadable(const std::string& path);

// Picture file types the page can be written as.
enum class PictureFormat { Bmp, Jpeg, Png, Tiff };

// Whether `path` is named as a picture of a type LoadPicture knows (by its extension).
bool NamesAPicture(const std::string& path);

// Writes `picture` (as it is: apply its pending scale first) to `path` with the type's default
// options. An existing file is replaced only once the new one is complete and keeps its
// permissions; a link is written through; a FIFO or a device is written into, not replaced.
// False when nothing was written (no page, or the file could not be written).
bool SavePicture(const PagePicture& picture, const std::string& path, PictureFormat format);

} // namespace tessavo::page
