// SPDX-License-Identifier: GPL-3.0-or-later
// The main page's side of the work in the background: the progress band with its Cancel button,
// the confirmations after a command, and the scanner's state in the title strip.
#include "ui/COCRPageDlg.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "controls/CMyStatic.h"
#include "ui/WindowLayout.h"
#include "ui/WorkPanel.h"

#include <QKeySequence>
#include <QLabel>

namespace tessavo {
namespace {

// The scanner's state stands in the title strip, after the program's name and left of the title
// buttons.
constexpr int kStateLeft = 130;
constexpr int kStateTop = 6;
constexpr int kStateHeight = 20;
constexpr int kStateRightGap = 190; // the four title buttons and a gap


} // namespace

void COCRPageDlg::CreateStatusParts() {
  workPanel_ = new WorkPanel(preview_, [this] {
    if (controller_) controller_->OnCancelWork();
  });
  workPanel_->SetOfferActions(
      [this] {
        if (controller_) controller_->OnJoinPages();
      },
      [this] {
        if (controller_) controller_->OnJoinOfferGone();
      });
  scannerState_ = new QLabel(this);
  scannerState_->setObjectName(QStringLiteral("ScannerState"));
  // Dragging by the title strip goes on over the state.
  scannerState_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPalette look = scannerState_->palette();
  look.setColor(QPalette::WindowText, QColor(0xC8, 0xD2, 0xDE)); // light on the dark strip
  scannerState_->setPalette(look);
}

void COCRPageDlg::PlaceScannerState(bool zoomed) {
  if (!scannerState_) return;
  const QRect strip = TitleStrip(zoomed);
  scannerState_->setGeometry(kStateLeft, kStateTop, strip.width() - kStateLeft - kStateRightGap,
                             kStateHeight);
}

void COCRPageDlg::ShowProgress(const std::optional<WorkProgress>& progress) {
  if (!workPanel_) return;
  if (!progress) {
    workPanel_->HideProgress();
    return;
  }
  if (progress->joiningFrom > 0) {
    workPanel_->ShowProgress(resources_.LoadString(string_id::kJoiningPages)
                                 .arg(progress->joiningFrom)
                                 .arg(progress->joiningFrom + 1),
                             -1, resources_.LoadString(string_id::kCancel));
    return;
  }
  if (progress->writingPicture) {
    workPanel_->ShowProgress(resources_.LoadString(string_id::kSavingPicture), -1, QString());
    return;
  }
  if (progress->openingPicture) {
    workPanel_->ShowProgress(resources_.LoadString(string_id::kOpeningPicture), -1, QString());
    return;
  }
  if (progress->printing) {
    workPanel_->ShowProgress(
        resources_.LoadString(string_id::kPrintingProgress).arg(progress->page).arg(progress->pages),
        -1, resources_.LoadString(string_id::kCancel));
    return;
  }
  workPanel_->ShowProgress(resources_.LoadString(string_id::kRecognisingProgress)
                               .arg(progress->page)
                               .arg(progress->pages)
                               .arg(progress->percent),
                           progress->percent, resources_.LoadString(string_id::kCancel));
}

void COCRPageDlg::ShowConfirmation(const QString& text) {
  if (workPanel_) workPanel_->ShowConfirmation(text, WorkPanel::kConfirmationTime);
}

void COCRPageDlg::ShowJoinOffer(const QString& text, const QString& action) {
  if (!workPanel_) return;
  if (text.isEmpty()) {
    workPanel_->HideOffer();
    return;
  }
  workPanel_->ShowOffer(text, action,
                        QKeySequence(kJoinKeys).toString(QKeySequence::NativeText),
                        WorkPanel::kOfferTime);
}

void COCRPageDlg::ShowScannerState(const QString& text) {
  if (!scannerState_) return;
  scannerState_->setText(text);
  // Read out by assistive technology too.
  scannerState_->setAccessibleName(text);
}

} // namespace tessavo
