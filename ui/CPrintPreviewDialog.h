// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QRect>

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

// A dialog that prints. Its print command runs one job: OnPreparePrinting (by default the Print
// dialog), then the document with each page drawn by OnPrint, this window disabled from before
// the document starts until the job has ended. A dialog that prints overrides the hooks it needs.
class CPrintPreviewDialog : public QDialog {
public:
  // `resources` gives the framework's texts; it must outlive the dialog.
  CPrintPreviewDialog(InterfaceResources& resources, QWidget* parent, Qt::WindowFlags flags);
  ~CPrintPreviewDialog() override;

  // The print command: runs the job to its end. Returns when the job has been handed to the
  // printing system or abandoned (Print dialog cancelled; "Could not start print job." told when
  // the document cannot be started). A job the printing system refuses at its end (a queue not
  // accepting jobs, a printer reporting an error) is told in one message, with the reason; so is
  // a job taken by a stopped queue, where it waits.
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
  // length ends after its first page.
  virtual void OnPrepareDC(QPainter& painter, PrintInfo& info);
  // Draws info.currentPage. Nothing by default.
  virtual void OnPrint(QPainter& painter, PrintInfo& info);
  // After the job, whichever way it ended. Nothing by default.
  virtual void OnEndPrinting(QPrinter& printer, PrintInfo& info);

  // The standard preparation: pages minPage to maxPage chosen, then the Print dialog (page range
  // offered only for a document of several pages, print to a PDF file offered). False when the
  // user cancelled it.
  bool DoPreparePrinting(PrintInfo& info);

private:
  InterfaceResources& resources_;
  std::unique_ptr<QPrinter> printer_;
};

} // namespace tessavo
