// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CPrintPreviewDialog.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/Trace.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPrintEngine>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>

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

// Why the printing system did not take a job: one of the program's texts, or CUPS's own words.
struct Refusal {
  int text = 0;  // a string id; 0: none
  QString words; // what CUPS answered
  bool Empty() const { return text == 0 && words.isEmpty(); }
};

// Why the printing system did not take a job that was drawn to its end; empty when it took it.
// `ended`: what ending the painter on the printer returned.
Refusal JobRefusal(const QPrinter& printer, bool ended) {
  if (!ended) return {string_id::kPrintNotTaken, {}};
  if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
    return {string_id::kPrinterReportedError, {}};
  if (printer.outputFormat() == QPrinter::NativeFormat && printer.outputFileName().isEmpty() &&
      printer.printerName().isEmpty())
    return {string_id::kNoPrinterChosen, {}};
  return {0, CupsRefusal(printer)};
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

// The CUPS print engine's own property: its job options, as name, value, name, value ...
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

// libcups's description of a job, as every release of libcups 2 lays it out.
struct CupsJob {
  int id;
  char* dest;
  char* title;
  char* user;
  char* format;
  int state;
  int size;
  int priority;
  time_t completedTime;
  time_t creationTime;
  time_t processingTime;
};

// Cancels and purges this user's active job titled `title` on the queue `queue`. False when no
// such job was found or CUPS would not cancel it.
bool CancelCupsJob(const QString& queue, const QString& title) {
  void* cups = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (cups == nullptr) return false;
  using GetJobs = int (*)(void* http, CupsJob** jobs, const char* name, int mine, int which);
  using FreeJobs = void (*)(int count, CupsJob* jobs);
  using CancelJob = int (*)(void* http, const char* name, int id, int purge);
  const auto getJobs = reinterpret_cast<GetJobs>(::dlsym(cups, "cupsGetJobs2"));
  const auto freeJobs = reinterpret_cast<FreeJobs>(::dlsym(cups, "cupsFreeJobs"));
  const auto cancelJob = reinterpret_cast<CancelJob>(::dlsym(cups, "cupsCancelJob2"));
  bool cancelled = false;
  if (getJobs && freeJobs && cancelJob) {
    // The queue as CUPS names it, without an instance.
    const QByteArray name = queue.section(QLatin1Char('/'), 0, 0).toLocal8Bit();
    const QByteArray wanted = title.toUtf8();
    CupsJob* jobs = nullptr;
    constexpr int kActiveJobs = 0;
    const int count = getJobs(nullptr, &jobs, name.constData(), /*mine=*/1, kActiveJobs);
    for (int i = 0; i < count; ++i)
      if (jobs[i].title != nullptr && wanted == jobs[i].title)
        cancelled = cancelJob(nullptr, name.constData(), jobs[i].id, /*purge=*/1) < kFirstIppError ||
                    cancelled;
    if (count > 0) freeJobs(count, jobs);
  }
  ::dlclose(cups);
  return cancelled;
}

// Ends the document of a job cancelled half way so that nothing of it is printed; true when
// nothing of it stays. An engine that can abort does; a file printed to is removed; CUPS, whose
// engine cannot abort and hands every document it ends to the queue, gets the document held
// under a name of its own and cancelled at once, before any sheet of it can print.
bool WithdrawJob(QPrinter& printer, QPainter& painter) {
  if (printer.abort()) {
    if (painter.isActive()) painter.end();
    return true;
  }
  const QString file = printer.outputFileName();
  if (printer.outputFormat() != QPrinter::NativeFormat || !file.isEmpty()) {
    painter.end();
    return file.isEmpty() || !QFileInfo::exists(file) || QFile::remove(file);
  }
  QPrintEngine* engine = printer.printEngine();
  const QVariant options = engine->property(kCupsOptions);
  const QVariant name = engine->property(QPrintEngine::PPK_DocumentName);
  QStringList holding = options.toStringList();
  const qsizetype hold = holding.indexOf(QStringLiteral("job-hold-until"));
  if (hold >= 0 && hold % 2 == 0 && hold + 1 < holding.size())
    holding[hold + 1] = QStringLiteral("indefinite");
  else
    holding << QStringLiteral("job-hold-until") << QStringLiteral("indefinite");
  engine->setProperty(kCupsOptions, holding);
  const bool holds = engine->property(kCupsOptions).toStringList() == holding;
  static std::atomic<int> withdrawals{0};
  const QString title = QStringLiteral("Tessavo withdrawn %1-%2")
                            .arg(QCoreApplication::applicationPid())
                            .arg(++withdrawals);
  engine->setProperty(QPrintEngine::PPK_DocumentName, title);
  painter.end();
  // The printer keeps its settings for the next job.
  engine->setProperty(kCupsOptions, options);
  engine->setProperty(QPrintEngine::PPK_DocumentName, name);
  return CancelCupsJob(printer.printerName(), title) && holds;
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

void CPrintPreviewDialog::OnPrintOutcome(QPrinter&, PrintOutcome) {}

void CPrintPreviewDialog::RunPrintJob(int, std::function<void(JobControl&)> draw,
                                      std::function<void(bool cancelled)> finished) {
  InlineWork here;
  {
    const DisabledWindow disabled(*window());
    here.Run(std::move(draw), [](bool) {});
  }
  finished(false);
}

void CPrintPreviewDialog::OnFilePrint() {
  QPrinter& printer = Printer();
  auto info = std::make_shared<PrintInfo>();
  info->printer = &printer;
  // The document's name also names the file Qt's Print dialog suggests for printing to a file.
  printer.setDocName(windowTitle().left(kDocumentNameLength));
  if (!OnPreparePrinting(*info)) return;
  OnBeginPrinting(printer, *info);

  const int first = std::clamp(info->fromPage, info->minPage, info->maxPage);
  const int last = std::clamp(info->toPage, info->minPage, info->maxPage);
  struct Drawn {
    bool started = false;
    bool cancelled = false;
    bool withdrawn = true; // nothing of a cancelled job stays with the printing system
    Refusal refusal;
    bool held = false;
  };
  auto drawn = std::make_shared<Drawn>();
  // Drawn where RunPrintJob says; everything from the document's start to its hand-over on the
  // same thread, since libcups keeps the answer to a thread's last request for that thread.
  auto draw = [this, &printer, info, drawn, first, last](JobControl& control) {
    QPainter painter;
    drawn->started = painter.begin(&printer);
    if (!drawn->started) return;
    const int step = last >= first ? 1 : -1;
    const int count = std::abs(last - first) + 1;
    bool failed = false;
    for (int page = first;; page += step) {
      if (control.Cancelled()) break;
      info->currentPage = page;
      OnPrepareDC(painter, *info);
      if (!info->continuePrinting) break;
      info->printableRect = QRect(0, 0, printer.width(), printer.height());
      control.StartPage(std::abs(page - first) + 1, count);
      if (page != first && !printer.newPage()) {
        failed = true;
        break;
      }
      OnPrepareDC(painter, *info);
      OnPrint(painter, *info);
      if (page == last) break;
    }
    drawn->cancelled = !failed && control.Cancelled();
    if (drawn->cancelled) {
      drawn->withdrawn = WithdrawJob(printer, painter);
      return;
    }
    if (failed) printer.abort();
    const bool ended = painter.end();
    drawn->refusal = failed ? Refusal{string_id::kPrinterNoNewPage, {}} : JobRefusal(printer, ended);
    drawn->held = drawn->refusal.Empty() && QueueStopped(printer);
  };
  RunPrintJob(std::abs(last - first) + 1, std::move(draw),
              [this, &printer, info, drawn](bool cancelled) {
                const Refusal& refusal = drawn->refusal;
                EndPrintJob(printer, *info, drawn->started, drawn->cancelled || cancelled,
                            drawn->withdrawn,
                            refusal.text != 0 ? resources_.LoadString(refusal.text) : refusal.words,
                            drawn->held);
              });
}

void CPrintPreviewDialog::EndPrintJob(QPrinter& printer, PrintInfo& info, bool started,
                                      bool cancelled, bool withdrawn, const QString& refusal,
                                      bool held) {
  OnEndPrinting(printer, info);
  if (!started) {
    TraceF("print: the document could not be started on %s\n",
           qUtf8Printable(printer.outputFileName().isEmpty() ? printer.printerName()
                                                             : printer.outputFileName()));
    QMessageBox::warning(this, windowTitle(),
                         resources_.LoadString(string_id::kCouldNotStartPrintJob));
    OnPrintOutcome(printer, PrintOutcome::NotStarted);
    return;
  }
  if (cancelled) {
    TraceF("print: the job on %s was cancelled%s\n", qUtf8Printable(printer.printerName()),
           withdrawn ? "" : "; the printing system may still hold what was drawn");
    OnPrintOutcome(printer, PrintOutcome::Cancelled);
    return;
  }
  if (!refusal.isEmpty()) {
    TraceF("print: the printing system did not take the job on %s: %s\n",
           qUtf8Printable(printer.printerName()), qUtf8Printable(refusal));
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    resources_.LoadString(string_id::kPrintJobRefused), QMessageBox::Ok, this);
    box.setInformativeText(refusal);
    box.exec();
    OnPrintOutcome(printer, PrintOutcome::Refused);
    return;
  }
  if (held) {
    TraceF("print: the queue %s is stopped; the job waits in it\n",
           qUtf8Printable(printer.printerName()));
    QMessageBox::information(
        this, windowTitle(),
        resources_.LoadString(string_id::kPrintJobHeld).arg(printer.printerName()));
    OnPrintOutcome(printer, PrintOutcome::Held);
    return;
  }
  OnPrintOutcome(printer, PrintOutcome::Taken);
}

} // namespace tessavo
