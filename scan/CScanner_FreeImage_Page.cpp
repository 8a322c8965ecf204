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
  const page::PagePicture before = page_;
  page_.ApplyPendingScale();
  if (!page_.SharesPixelsWith(before)) pageIsAssembled_ = false;
  RefreshBits();
}

template <class Edit> void CScanner_FreeImage::EditPage(Edit edit) {
  if (!page_.Empty()) {
    edit(page_);
    pageIsAssembled_ = false;
    RefreshBits();
  }
  owner_.OnPageChanged({});
}

template <class Turn> void CScanner_FreeImage::RotatePage(Turn turn) {
  EditPage([this, turn](page::PagePicture& page) {
    page.ApplyPendingScale();
    session_.SetPageGeometry(page.Height(), page.Width());
    turn(page);
  });
}

void CScanner_FreeImage::RotateRight() {
  RotatePage([](page::PagePicture& page) { page.RotateRight(); });
}

void CScanner_FreeImage::RotateLeft() {
  RotatePage([](page::PagePicture& page) { page.RotateLeft(); });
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
    if (!page.Empty()) session_.SetPageGeometry(page.Width(), page.Height());
  });
}

void CScanner_FreeImage::ReplacePage(const page::PagePicture& picture) {
  if (page_.Empty() || picture.Empty()) return;
  EditPage([&](page::PagePicture& page) {
    page = picture;
    session_.SetPageGeometry(page.Width(), page.Height());
  });
}

bool CScanner_FreeImage::LoadPicture(const std::string& path, int page) {
  page_ = {};
  return TakeLoadedPicture(page::LoadPicture(path, page));
}

bool CScanner_FreeImage::TakeLoadedPicture(page::LoadedPicture loaded) {
  page_ = {};
  pageIsAssembled_ = false;
  session_.ForgetLostLines();
  loadFailure_ = std::move(loaded.detail);
  loadFailureKind_ = loaded.failure;
  picturePages_ = loaded.pages;
  page_ = std::move(loaded.picture);
  RefreshBits();
  if (page_.Empty()) return false;
  session_.SetPageGeometry(width_, height_);
  owner_.OnPageChanged({});
  session_.StopFetching();
  return true;
}

void CScanner_FreeImage::RestorePage(page::PagePicture picture) {
  page_ = std::move(picture);
  pageIsAssembled_ = false;
  session_.ForgetLostLines();
  RefreshBits();
  if (!page_.Empty()) session_.SetPageGeometry(width_, height_);
  owner_.OnPageChanged({});
  session_.StopFetching();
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
  owner_.OnPageChanged({});
  return written;
}

bool CScanner_FreeImage::SaveBmp(const std::string& path) {
  return SavePicture(path, PictureFormat::Bmp);
}

bool CScanner_FreeImage::SaveJpg(const std::string& path) {
  return SavePicture(path, PictureFormat::Jpeg);
}

} // namespace tessavo
