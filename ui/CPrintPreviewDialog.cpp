/*
 * Runs a print job as a fixed sequence of overridable hooks around one QPrinter, made on demand
 * and kept for the dialog's life. OnFilePrint passes the same PrintInfo to the preparation, page
 * and drawing hooks, so what one hook sets there is seen by the next. Cancelled preparation ends
 * the job before any other hook runs; after that the end hook is reached even when the document
 * could not be started.
 */
#include "ui/CPrintPreviewDialog.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/Trace.h"

#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace tessavo {
namespace {

// The document's name in the printing system: the window's title, as long as spoolers take it.
constexpr qsizetype kDocumentNameLength = 31;

// Keeps a window disabled for its life, whatever way the job leaves.
class DisabledWindow {
public:
  explicit DisabledWindow(QWidget& window) : window_(window) { window_.setEnabled(false); }
  ~DisabledWindow() { window_.setEnabled(true); }
  DisabledWindow(const DisabledWindow&) = delete;
  DisabledWindow& operator=(const DisabledWindow&) = delete;

private:
  QWidget& window_;
};

} // namespace

CPrintPreviewDialog::CPrintPreviewDialog(InterfaceResources& resources, QWidget* parent,
                                         Qt::WindowFlags flags)
    : QDialog(parent, flags), resources_(resources) {}

CPrintPreviewDialog::~CPrintPreviewDialog() = default;

QPrinter& CPrintPreviewDialog::Printer() {
  // Made on first use: asking the printing system for its printers costs time at start-up.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  return *printer_;
}

bool CPrintPreviewDialog::OnPreparePrinting(PrintInfo& info) {
  return DoPreparePrinting(info);
}

void CPrintPreviewDialog::OnBeginPrinting(QPrinter&, PrintInfo&) {}

void CPrintPreviewDialog::OnPrepareDC(QPainter&, PrintInfo& info) {
  // This is what stops a document of unknown length: page 1 sets the flag, the call for page 2
  // clears it, and OnFilePrint leaves its loop long before page 65535.
  if (info.maxPage == PrintInfo::kUnknownPageCount) info.continuePrinting = info.currentPage == 1;
}

void CPrintPreviewDialog::OnPrint(QPainter&, PrintInfo&) {}

void CPrintPreviewDialog::OnEndPrinting(QPrinter&, PrintInfo&) {}

bool CPrintPreviewDialog::DoPreparePrinting(PrintInfo& info) {
  info.fromPage = info.minPage;
  info.toPage = info.maxPage;
  QPrinter& printer = Printer();
  printer.setPrintRange(QPrinter::AllPages);
  QPrintDialog dialog(&printer, this);
  // setMinMax offers a page range by itself: the options come after it.
  dialog.setMinMax(info.minPage, info.maxPage);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, info.maxPage > info.minPage);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Without a chosen range, or with a first page of 0, which Qt uses for "not set", the whole
  // document set above stays selected.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    info.fromPage = printer.fromPage();
    info.toPage = printer.toPage();
  }
  return true;
}

void CPrintPreviewDialog::OnFilePrint() {
  QPrinter& printer = Printer();
  PrintInfo info;
  info.printer = &printer;
  // The document's name also names the file Qt's Print dialog suggests for printing to a file.
  printer.setDocName(windowTitle().left(kDocumentNameLength));
  if (!OnPreparePrinting(info)) return;
  OnBeginPrinting(printer, info);

  bool started = false;
  bool failed = false;
  {
    // The block ends before OnEndPrinting and the warning, so the window is enabled again by the
    // time either runs.
    DisabledWindow disabled(*window());
    QPainter painter;
    started = painter.begin(&printer);
    if (started) {
      // Both ends are kept inside the document, and a reversed range prints backwards: 5 to 3
      // gives a step of -1 and pages 5, 4, 3.
      const int first = std::clamp(info.fromPage, info.minPage, info.maxPage);
      const int last = std::clamp(info.toPage, info.minPage, info.maxPage);
      const int step = last >= first ? 1 : -1;
      for (int page = first;; page += step) {
        info.currentPage = page;
        // Asked before newPage, so a hook that ends the job here leaves no blank sheet behind.
        OnPrepareDC(painter, info);
        if (!info.continuePrinting) break;
        info.printableRect = QRect(0, 0, printer.width(), printer.height());
        // Starting the painter has already opened the first sheet; only later pages need a new
        // one.
        if (page != first && !printer.newPage()) {
          failed = true;
          break;
        }
        // Called again with the new sheet current and printableRect set; the flag is not checked
        // after this call.
        OnPrepareDC(painter, info);
        OnPrint(painter, info);
        if (page == last) break;
      }
      if (failed) printer.abort();
      if (!painter.end() && !failed) TraceF("print: the printing system did not take the job\n");
    }
  }
  OnEndPrinting(printer, info);
  if (!started) {
    TraceF("print: the document could not be started on %s\n",
           qUtf8Printable(printer.outputFileName().isEmpty() ? printer.printerName()
                                                             : printer.outputFileName()));
    QMessageBox::warning(this, windowTitle(),
                         resources_.LoadString(string_id::kCouldNotStartPrintJob));
  }
}

} // namespace tessavo
