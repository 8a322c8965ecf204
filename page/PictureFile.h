// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PictureFiles.h"
#include "page/PictureHeaders.h"

#include <FreeImage.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Reading a picture file for the page: only a regular file is read, through its descriptor, so
// that a pipe or a device never blocks the reader and the file checked is the file decoded; the
// size of each picture is checked before it is decoded; and a file whose pixel data stops early is
// told from a whole one. Private to the page layer: the others load through PictureFiles.h.
namespace tessavo::page {

class PictureFile {
public:
  PictureFile() = default;
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  // Opens `path` for reading without blocking. Why not, with `failure` said for the user, when
  // it is not a regular file once links are followed, or cannot be opened; None when open.
  LoadFailure Open(const std::string& path, std::string& failure);

  // FreeImage's type of the file; FIF_UNKNOWN when it is none FreeImage reads.
  FREE_IMAGE_FORMAT Format();
  // Pictures in the file: the pages of a TIFF, the frames of a GIF; 1 for the other types. At
  // least 1.
  int Pages();
  // The size of picture `page` (from 0) as its header states it, read without decoding the
  // pixels; nothing when the header cannot be read that way (`failure` then says why, when the
  // type is one whose size cannot be checked at all).
  std::optional<PictureGeometry> Geometry(int page, std::string& failure);
  // Picture `page` decoded; null when it cannot be decoded. The caller owns it.
  FIBITMAP* Load(int page);
  // Whether the last Load ran out of data before the picture was complete, or the decoder said
  // so: a cut-short file decodes in some formats to a picture whose rest is blank.
  bool CutShort() const { return cutShort_; }
  // The whole file, up to `limit` bytes; nothing when it is larger or cannot be read.
  std::optional<std::vector<std::uint8_t>> Contents(std::size_t limit);

  // FreeImage's reading callbacks over the descriptor; the handle is the PictureFile.
  static unsigned DLL_CALLCONV ReadProc(void* buffer, unsigned size, unsigned count,
                                        fi_handle handle);
  static int DLL_CALLCONV SeekProc(fi_handle handle, long offset, int origin);
  static long DLL_CALLCONV TellProc(fi_handle handle);

private:
  FreeImageIO io_{};
  int fd_ = -1;
  bool readShort_ = false; // a read got fewer bytes than it asked for
  bool cutShort_ = false;
  std::optional<FREE_IMAGE_FORMAT> format_;
  std::optional<int> pages_;
};

// FreeImage's messages, handed here by the page layer's message callback: a load in progress
// on the same thread sees them.
void NoteFreeImageMessage(const char* message);

} // namespace tessavo::page
