// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/MultiPageTiff.h"

#include "page/PageBitmap.h"

namespace tessavo::page {

MultiPageTiff::~MultiPageTiff() {
  // Dropped unfinished: FreeImage's cache goes, and the temporary file with the AtomicFile.
  if (pages_ != nullptr) FreeImage_CloseMultiBitmap(pages_, 0);
}

bool MultiPageTiff::Open(const std::string& path) {
  UseFreeImage();
  if (file_.Open(path, {.suffix = ".tif", .mode = {}, .replaceName = false}) != 0) return false;
  // FreeImage writes the temporary file under its own handle, from the start.
  pages_ = FreeImage_OpenMultiBitmap(FIF_TIFF, file_.TempPath().c_str(), /*create_new=*/TRUE,
                                     /*read_only=*/FALSE, /*keep_cache_in_memory=*/FALSE, 0);
  return pages_ != nullptr;
}

bool MultiPageTiff::Append(const PagePicture& picture) {
  FIBITMAP* image = BitmapOf(picture);
  if (pages_ == nullptr || image == nullptr || failed_) {
    failed_ = true;
    return false;
  }
  FreeImage_AppendPage(pages_, image);
  if (FreeImage_GetPageCount(pages_) != count_ + 1) {
    failed_ = true;
    return false;
  }
  ++count_;
  return true;
}

bool MultiPageTiff::Close() {
  if (pages_ == nullptr) return false;
  const bool written = FreeImage_CloseMultiBitmap(pages_, 0) != FALSE;
  pages_ = nullptr;
  return written && !failed_ && count_ > 0 && file_.Commit() == 0;
}

} // namespace tessavo::page
