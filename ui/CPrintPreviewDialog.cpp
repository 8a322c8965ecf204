// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CPrintPreviewDialog.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/Trace.h"

#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

#include <dlfcn.h>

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

// IPP status codes from here on are errors; below are successes and redirections.
constexpr int kFirstIppError = 0x0400;

// What CUPS answered to the job `printer` has just handed it, when it refused the job. Qt hands
// the job over inside QPainter::end() and drops CUPS's answer, but libcups keeps the answer to
// the last request of each thread: it is read from the library Qt loaded, right after the job
// and on the same thread. Nothing is loaded here; without libcups in the program, no job went to
// CUPS. Empty when the job was taken or did not go to a CUPS queue.
QString CupsRefusal(const QPrinter& printer) {
  if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty())
    return {};
  void* cups = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (cups == nullptr) return {};
  using LastError = int (*)();
  using LastErrorString = const char* (*)();
  const auto lastError = reinterpret_cast<LastError>(::dlsym(cups, "cupsLastError"));
  const auto lastErrorString =
      reinterpret_cast<LastErrorString>(::dlsym(cups, "cupsLastErrorString"));
  QString refusal;
  const int status = lastError ? lastError() : 0;
  if (status >= kFirstIppError) {
    const char* text = lastErrorString ? lastErrorString() : nullptr;
    refusal = text && *text
                  ? QString::fromUtf8(text)
                  : QStringLiteral("CUPS status 0x%1").arg(status, 4, 16, QLatin1Char('0'));
  }
  ::dlclose(cups);
  return refusal;
}

// Why the printing system did not take a job that was drawn to its end; empty when it took it.
// `ended`: what ending the painter on the printer returned.
QString JobRefusal(const QPrinter& printer, bool ended) {
  if (!ended) return QStringLiteral("the printing system did not take the document");
  if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
    return QStringLiteral("the printer reported an error");
  if (printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty() &&
      printer.printerName().isEmpty())
    return QStringLiteral("no printer was chosen");
  return CupsRefusal(printer);
}

// Whether the queue that took the job is stopped, so that the job waits in it: CUPS takes jobs
// for a stopped queue without a word.
bool QueueStopped(const QPrinter& printer) {
  if (printer.outputFormat() != QPrinter::NativeFormat || !printer.outputFileName().isEmpty() ||
      printer.printerName().isEmpty())
    return false;
  const QPrinterInfo queue = QPrinterInfo::printerInfo(printer.printerName());
  return !queue.isNull() && queue.state() == QPrinter::Error;
}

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
  QString refusal;
  bool held = false;
  {
    DisabledWindow disabled(*window());
    QPainter painter;
    started = painter.begin(&printer);
    if (started) {
      const int first = std::clamp(info.fromPage, info.minPage, info.maxPage);
      const int last = std::clamp(info.toPage, info.minPage, info.maxPage);
      const int step = last >= first ? 1 : -1;
      for (int page = first;; page += step) {
        info.currentPage = page;
        OnPrepareDC(painter, info);
        if (!info.continuePrinting) break;
        info.printableRect = QRect(0, 0, printer.width(), printer.height());
        if (page != first && !printer.newPage()) {
          failed = true;
          break;
        }
        OnPrepareDC(painter, info);
        OnPrint(painter, info);
        if (page == last) break;
      }
      if (failed) printer.abort();
      const bool ended = painter.end();
      refusal = failed ? QStringLiteral("the printer could not start a new page")
                       : JobRefusal(printer, ended);
      held = refusal.isEmpty() && QueueStopped(printer);
    }
  }
  OnEndPrinting(printer, info);
  if (!refusal.isEmpty()) {
    TraceF("print: the printing system did not take the job on %s: %s\n",
           qUtf8Printable(printer.printerName()), qUtf8Printable(refusal));
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    resources_.LoadString(string_id::kPrintJobRefused), QMessageBox::Ok, this);
    box.setInformativeText(refusal);
    box.exec();
  } else if (held) {
    TraceF("print: the queue %s is stopped; the job waits in it\n",
           qUtf8Printable(printer.printerName()));
    QMessageBox::information(
        this, windowTitle(),
        resources_.LoadString(string_id::kPrintJobHeld).arg(printer.printerName()));
  }
  if (!started) {
    TraceF("print: the document could not be started on %s\n",
           qUtf8Printable(printer.outputFileName().isEmpty() ? printer.printerName()
                                                             : printer.outputFileName()));
    QMessageBox::warning(this, windowTitle(),
                         resources_.LoadString(string_id::kCouldNotStartPrintJob));
  }
}

} // namespace tessavo
