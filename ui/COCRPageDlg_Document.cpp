// SPDX-License-Identifier: GPL-3.0-or-later
// The window's part of the document of many pages: the page strip and the questions asked.
#include "ui/COCRPageDlg.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "ui/PageStrip.h"
#include "ui/WindowLayout.h"

#include <QKeySequence>
#include <QMessageBox>

namespace tessavo {

void COCRPageDlg::CreatePageStrip() {
  pageStrip_ = new PageStrip(this);
  pageStrip_->SetActions({
      [this](int index) { controller_->OnChoosePage(index); },
      [this](int from, int to) { controller_->OnMovePage(from, to); },
      [this](int index) { controller_->OnRemovePage(index); },
      [this] { controller_->OnUndoRemovePage(); },
      [this] { controller_->OnJoinPages(); },
  });
  // The controller told the pages before the strip was there: a restored document comes later.
  const DocumentSession& document = controller_->Document();
  pageStrip_->SetPages(document.Thumbnails(), document.Current());
}

void COCRPageDlg::PlacePageStrip(bool zoomed) {
  if (!pageStrip_) return;
  pageStrip_->SetVertical(zoomed);
  pageStrip_->setGeometry(PageStripRect(zoomed));
}

void COCRPageDlg::ShowPageStripTexts() {
  if (!pageStrip_) return;
  pageStrip_->SetTexts(resources_.LoadString(string_id::kPagePosition),
                       resources_.LoadString(string_id::kRemovePage),
                       resources_.LoadString(string_id::kUndoRemovePage));
  pageStrip_->SetJoinTexts(resources_.LoadString(string_id::kJoinWithNext),
                           resources_.LoadString(string_id::kJoinWithPrevious),
                           QKeySequence(kJoinKeys).toString(QKeySequence::NativeText));
}

bool COCRPageDlg::AskYesNo(const QString& question) {
  return QMessageBox::question(this, QStringLiteral("Tessavo"), question,
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

void COCRPageDlg::ShowPages(const QList<QImage>& thumbnails, int current, bool canUndo) {
  if (!pageStrip_) return;
  pageStrip_->SetCanUndo(canUndo);
  pageStrip_->SetPages(thumbnails, current);
}

} // namespace tessavo
