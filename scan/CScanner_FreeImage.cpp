// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/CScanner_FreeImage.h"

#include "base/Trace.h"

#include <utility>

// Construction, the session's pages and the fields the owner reads.
namespace tessavo {
namespace {

// The controller made last; not owned. A tick compares it with its own controller before doing any
// work.
CScanner_FreeImage* g_registered = nullptr;

} // namespace

CScanner_FreeImage::CScanner_FreeImage(scanner::NvUSBTable& table, PageObserver& owner,
                                       std::unique_ptr<PollTimer> timer, PageAssembly assembly,
                                       LinkRunner* runner)
    : owner_(owner), session_(table, pages_, std::move(timer), assembly, runner) {
  g_registered = this;
  ResetScanner();
}

CScanner_FreeImage::~CScanner_FreeImage() {
  Trace("~CScanner_FreeImage\r\n");
  session_.DropLines();
  page_ = {};
  Trace("~CScanner_FreeImage 2\r\n");
  Trace("~CScanner_FreeImage 3\r\n");
  Trace("~CScanner_FreeImage 4\r\n");
  if (g_registered == this) g_registered = nullptr;
}

CScanner_FreeImage* CScanner_FreeImage::Registered() {
  return g_registered;
}

int CScanner_FreeImage::Pitch() const {
  if (!page_.Empty()) return page_.Pitch();
  const std::int64_t bitsPerRow = std::int64_t{width_} * bitsPerPixel_;
  return static_cast<int>((bitsPerRow + 31) / 32 * 4);
}

void CScanner_FreeImage::DropPage() {
  session_.DropLines();
  page_ = {};
  pageIsAssembled_ = false;
  bits_ = nullptr;
  height_ = 0;
  width_ = 0;
}

bool CScanner_FreeImage::ResetScanner() {
  DropPage();
  session_.Reset();
  return true;
}

bool CScanner_FreeImage::StartScan() {
  DropPage();
  return session_.StartScan();
}

void CScanner_FreeImage::SessionPages::OnBlockAssembled(page::PagePicture picture, int linesAdded) {
  CScanner_FreeImage& controller = controller_;
  // Only rows at the bottom are new when the page shown is the last block's, unchanged since.
  const PageUpdate update{controller.pageIsAssembled_ ? linesAdded : 0};
  controller.page_ = std::move(picture);
  controller.pageIsAssembled_ = true;
  controller.RefreshBits();
  controller.owner_.OnPageChanged(update);
}

void CScanner_FreeImage::SessionPages::OnLinesDropped() {
  controller_.page_ = {};
  controller_.pageIsAssembled_ = false;
  controller_.RefreshBits();
}

} // namespace tessavo
