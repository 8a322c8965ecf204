// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/CScanner_FreeImage.h"

#include "page/PictureFiles.h"

#include <utility>

// The page operations: turn, flip, mirror, crop, load and save the page image. The picture does
// the work; the controller keeps the fields its owner reads and the page's geometry in step.
namespace tessavo {

// The fields the owner reads always describe the page as it is now: readers walk Height() rows
// of Pitch() bytes from Bits(). Without a page there is nothing to walk.
void CScanner_FreeImage::RefreshBits() {
  if (page_.Empty()) {
    bits_ = nullptr;
    width_ = 0;
    height_ = 0;
    return;
  }
  bits_ = page_.Bits();
  width_ = page_.Width();
  height_ = page_.Height();
  bitsPerPixel_ = page_.BitsPerPixel();
}

void CScanner_FreeImage::ApplyPendingScale() {
  page_.ApplyPendingScale();
  RefreshBits();
}

template <class Edit> void CScanner_FreeImage::EditPage(Edit edit) {
  if (!page_.Empty()) {
    edit(page_);
    RefreshBits();
  }
  owner_.OnPageChanged();
}

void CScanner_FreeImage::RotateRight() {
  EditPage([this](page::PagePicture& page) {
    page.ApplyPendingScale();
    pageWidth_ = page.Height();
    lengthHint_ = page.Width();
    page.RotateRight();
  });
}

void CScanner_FreeImage::RotateLeft() {
  EditPage([this](page::PagePicture& page) {
    page.ApplyPendingScale();
    pageWidth_ = page.Height();
    lengthHint_ = page.Width();
    page.RotateLeft();
  });
}

void CScanner_FreeImage::FlipPage() {
  EditPage([](page::PagePicture& page) { page.Flip(); });
}

void CScanner_FreeImage::MirrorPage() {
  EditPage([](page::PagePicture& page) { page.Mirror(); });
}

void CScanner_FreeImage::TrimPage(int left, int top, int right, int bottom) {
  if (page_.Empty()) return;
  EditPage([&](page::PagePicture& page) {
    page.Trim(left, top, right, bottom);
    if (!page.Empty()) {
      pageWidth_ = page.Width();
      lengthHint_ = page.Height();
    }
  });
}

bool CScanner_FreeImage::LoadPicture(const std::string& path, int page) {
  page_ = {};
  linesLost_ = false;
  page::LoadedPicture loaded = page::LoadPicture(path, page);
  loadFailure_ = std::move(loaded.detail);
  loadFailureKind_ = loaded.failure;
  picturePages_ = loaded.pages;
  page_ = std::move(loaded.picture);
  RefreshBits();
  if (page_.Empty()) return false;
  pageWidth_ = width_;
  lengthHint_ = height_;
  owner_.OnPageChanged();
  done_ = true;
  return true;
}

void CScanner_FreeImage::ShowPicture(page::PagePicture picture) {
  linesLost_ = false;
  page_ = std::move(picture);
  RefreshBits();
  pageWidth_ = page_.Empty() ? 0 : width_;
  lengthHint_ = page_.Empty() ? 0 : height_;
  owner_.OnPageChanged();
  done_ = true;
}

int CScanner_FreeImage::PictureFilePages(const std::string& path) const {
  return page::PictureFilePages(path);
}

bool CScanner_FreeImage::SavePicture(const std::string& path, PictureFormat format) {
  bool written = false;
  if (!page_.Empty()) {
    ApplyPendingScale();
    written = page::SavePicture(page_, path, format);
  }
  owner_.OnPageChanged();
  return written;
}

bool CScanner_FreeImage::SaveBmp(const std::string& path) {
  return SavePicture(path, PictureFormat::Bmp);
}

bool CScanner_FreeImage::SaveJpg(const std::string& path) {
  return SavePicture(path, PictureFormat::Jpeg);
}

} // namespace tessavo
