// SPDX-License-Identifier: GPL-3.0-or-later
// The main page's print hooks: a sheet for each page of the document, holding its picture.
#include "ui/COCRPageDlg.h"

#include "page/PagePicture.h"
#include "ui/PageController.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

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

void COCRPageDlg::OnPrint(QPainter& painter, PrintInfo& info) {
  const page::PagePicture picture = controller_->PrintPicture(info.currentPage - 1);
  if (picture.Empty()) return;
  const int depth = picture.BitsPerPixel();
  if (depth != 8 && depth != 24) return; // the page is always one or the other
  const QSize size(picture.Width(), picture.Height());
  const QRect target = PageController::PrintPlacement(size, info.printableRect.size());
  if (target.isEmpty()) return;
  // The page's rows run bottom-up; the copy turned upright is what the sheet gets.
  const QImage rows(picture.Bits(), size.width(), size.height(), picture.Pitch(),
                    depth == 8 ? QImage::Format_Grayscale8 : QImage::Format_BGR888);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(target, rows.mirrored());
}

} // namespace tessavo
