// SPDX-License-Identifier: GPL-3.0-or-later
// The main page's print hooks: a sheet for each page of the document, holding its picture, drawn
// on the page's worker so that the window goes on drawing and taking input meanwhile.
#include "ui/COCRPageDlg.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "page/PagePicture.h"
#include "ui/PageController.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <algorithm>

namespace tessavo {

void COCRPageDlg::PrintPage() {
  OnFilePrint();
}

bool COCRPageDlg::OnPreparePrinting(PrintInfo& info) {
  // One job: a sheet a page, in the document's order.
  info.maxPage = controller_->PrintPageCount();
  if (!DoPreparePrinting(info)) return false;
  // One picture pixel per device pixel then prints the picture at its true size.
  Printer().setResolution(controller_->PrintResolution());
  return true;
}

void COCRPageDlg::OnBeginPrinting(QPrinter&, PrintInfo& info) {
  // What the sheets show is taken now, on the window's thread: the document and the page go on
  // changing (a scan may end) while the job draws.
  const int first = std::max(std::min(info.fromPage, info.toPage), info.minPage);
  const int last = std::min(std::max(info.fromPage, info.toPage), info.maxPage);
  printFirstSheet_ = first;
  printSheets_ = controller_->PrintSheets(first - 1, last - 1);
}

void COCRPageDlg::OnPrint(QPainter& painter, PrintInfo& info) {
  const int sheet = info.currentPage - printFirstSheet_;
  if (sheet < 0 || sheet >= static_cast<int>(printSheets_.size())) return;
  const page::PagePicture picture = printSheets_[static_cast<std::size_t>(sheet)].Picture();
  if (picture.Empty()) return;
  const int depth = picture.BitsPerPixel();
  if (depth != 8 && depth != 24) return; // the page is always one or the other
  const QSize size(picture.Width(), picture.Height());
  const QRect target = PageController::PrintPlacement(size, info.printableRect.size());
  if (target.isEmpty()) return;
  // The page's rows run bottom-up; the copy turned upright is what the sheet gets. A QImage,
  // never a QPixmap: this runs on the worker.
  const QImage rows(picture.Bits(), size.width(), size.height(), picture.Pitch(),
                    depth == 8 ? QImage::Format_Grayscale8 : QImage::Format_BGR888);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, rows.mirrored());
}

void COCRPageDlg::OnEndPrinting(QPrinter&, PrintInfo&) {
  // The sheets' pictures go with the job.
  printSheets_.clear();
}

void COCRPageDlg::RunPrintJob(int pages, std::function<void(JobControl&)> draw,
                              std::function<void(bool cancelled)> finished) {
  controller_->RunPrintJob(pages, std::move(draw), std::move(finished));
}

void COCRPageDlg::OnPrintOutcome(QPrinter& printer, PrintOutcome outcome) {
  switch (outcome) {
  case PrintOutcome::Taken:
    if (printer.outputFileName().isEmpty())
      ShowConfirmation(resources_.LoadString(string_id::kSentToPrinter).arg(printer.printerName()));
    else
      ShowConfirmation(resources_.LoadString(string_id::kSaved)
                           .arg(QFileInfo(printer.outputFileName()).fileName()));
    return;
  case PrintOutcome::Cancelled:
    ShowConfirmation(resources_.LoadString(string_id::kPrintCancelled));
    return;
  case PrintOutcome::Held:
  case PrintOutcome::Refused:
  case PrintOutcome::NotStarted:
    return; // told in a message already
  }
}

} // namespace tessavo
