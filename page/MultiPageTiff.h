// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/FileTarget.h"
#include "page/PagePicture.h"

#include <string>

struct FIMULTIBITMAP;

namespace tessavo::page {

// Pictures written one after another as the pages of one TIFF file, so that a document of many
// pages never needs all its pictures in memory at once. The file appears complete or not at all:
// it takes the target's place only when Close() succeeds (see files::AtomicFile).
class MultiPageTiff {
public:
  MultiPageTiff() = default;
  ~MultiPageTiff();
  MultiPageTiff(const MultiPageTiff&) = delete;
  MultiPageTiff& operator=(const MultiPageTiff&) = delete;

  // Starts the file that is to replace `path`. False when it cannot be made.
  bool Open(const std::string& path);
  // Adds `picture` (as it is: apply its pending scale first) as the next page. False without a
  // page or when it cannot be added; the file can then only be dropped.
  bool Append(const PagePicture& picture);
  // Writes the pages and puts the file in place. False, with the target as it was, when no page
  // was added or the file cannot be written.
  bool Close();

private:
  files::AtomicFile file_;
  FIMULTIBITMAP* pages_ = nullptr;
  int count_ = 0;
  bool failed_ = false;
};

} // namespace tessavo::page
