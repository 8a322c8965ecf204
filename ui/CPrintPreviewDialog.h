// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/BackgroundWork.h"

#include <QDialog>
#include <QRect>

#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace tessavo {

class InterfaceResources;

// What a print job carries from hook to hook.
struct PrintInfo {
  // The page count when it is not known: the job then ends when a hook clears continuePrinting.
  static constexpr int kUnknownPageCount = 65535;

  QPrinter* printer = nullptr;     // the printer of the job
  int minPage = 1;                 // the document's first page
  int maxPage = kUnknownPageCount; // the document's last page
  int fromPage = 1;                // the first page chosen to print
  int toPage = kUnknownPageCount;  // the last page chosen to print
  int currentPage = 0;             // the page being printed
  bool continuePrinting = true;    // a hook clears it to end the job before the current page
  QRect printableRect;             // the page's printable area, (0, 0) at its top left, in
                                   // device pixels
};

// How a print job ended, for the dialog that printed.
enum class PrintOutcome {
  Taken,      // the printing system (or the file) took every page
  Held,       // taken by a queue that is stopped: it waits there
  Refused,    // drawn, but the printing system did not take it
  NotStarted, // the document could not be started
  Cancelled,  // stopped on request: nothing was handed on, nothing stays queued
};

// A dialog that prints. Its print command runs one job: OnPreparePrinting (by default the Print
// dialog) and OnBeginPrinting on the window's thread, then the document with each page drawn by
// OnPrint where RunPrintJob has it drawn, then OnEndPrinting back on the window's thread. By
// default the document is drawn at once, this window disabled from before the document starts
// until the job has ended. A dialog that prints overrides the hooks it needs.
class CPrintPreviewDialog : public QDialog {
public:
  // `resources` gives the framework's texts; it must outlive the dialog.
  CPrintPreviewDialog(InterfaceResources& resources, QWidget* parent, Qt::WindowFlags flags);
  ~CPrintPreviewDialog() override;

  // The print command: runs the job to its end. Returns when the job has been handed to the
  // printing system or abandoned (Print dialog cancelled; "Could not start print job." told when
  // the document cannot be started), or, when RunPrintJob hands the drawing to a worker, once it
  // is under way. A job the printing system refuses at its end (a queue not accepting jobs, a
  // printer reporting an error) is told in one message, with the reason; so is a job taken by a
  // stopped queue, where it waits. A job cancelled while it is drawn is withdrawn: a file printed
  // to is removed, and a CUPS job is handed over held and cancelled at once, so that no sheet of
  // it prints (the printing engines cannot abort a document half drawn).
  void OnFilePrint();

  // The printer the program holds for the rest of its run: the Print dialog starts from it and
  // leaves the user's choice in it. Made at its first use.
  QPrinter& Printer();

protected:
  // Before the job: false ends it with nothing printed. By default the standard preparation.
  virtual bool OnPreparePrinting(PrintInfo& info);
  // After the Print dialog, before the document starts. Nothing by default.
  virtual void OnBeginPrinting(QPrinter& printer, PrintInfo& info);
  // Before each page, and again right before it is drawn. By default a document of unknown
  // length ends after its first page. Runs where the document is drawn (see RunPrintJob).
  virtual void OnPrepareDC(QPainter& painter, PrintInfo& info);
  // Draws info.currentPage. Nothing by default. Runs where the document is drawn.
  virtual void OnPrint(QPainter& painter, PrintInfo& info);
  // After the job, whichever way it ended. Nothing by default.
  virtual void OnEndPrinting(QPrinter& printer, PrintInfo& info);
  // Once the job has ended, after OnEndPrinting and any message told. Nothing by default.
  virtual void OnPrintOutcome(QPrinter& printer, PrintOutcome outcome);
  // Draws the document: `draw` from beginning to end, then `finished` on this thread with
  // whether Cancel was asked for. `pages`: how many sheets the job draws. By default both at once
  // here, the window disabled meanwhile. A dialog may run `draw` on a worker thread instead, if
  // its OnPrepareDC and OnPrint then touch no widget, and must keep the printer untouched until
  // `finished` has run.
  virtual void RunPrintJob(int pages, std::function<void(JobControl&)> draw,
                           std::function<void(bool cancelled)> finished);

  // The standard preparation: pages minPage to maxPage chosen, then the Print dialog (page range
  // offered only for a document of several pages, print to a PDF file offered). False when the
  // user cancelled it.
  bool DoPreparePrinting(PrintInfo& info);

private:
  void EndPrintJob(QPrinter& printer, PrintInfo& info, bool started, bool cancelled,
                   bool withdrawn, const QString& refusal, bool held);

  InterfaceResources& resources_;
  std::unique_ptr<QPrinter> printer_;
};

} // namespace tessavo
