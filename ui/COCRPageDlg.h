// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MainPage.h"
#include "ui/CPrintPreviewDialog.h"
#include "ui/PageController.h"
#include "ui/PageUi.h"

#include <QDialog>
#include <QTimer>
#include <QPixmap>
#include <QPoint>

class QLabel;

#include <functional>
#include <map>
#include <memory>

namespace tessavo {

class PageStrip;

class CMyButton;
class CMyStatic;
class ScannerThread;
class PreviewPainter;
class WorkPanel;
namespace scanner {
class NvUSBTable;
} // namespace scanner

// The program's one window: frameless, with rounded corners, in two fixed sizes, showing the
// page in its preview and eighteen picture buttons. Its modal run is the program's life. The
// workflow lives in PageController; this class is its window and its view of the desktop.
class COCRPageDlg final : public CPrintPreviewDialog, public PageUi, public MainPage {
public:
  // Builds the page and its controller and sets the window up (hidden until RunModal). The
  // table must outlive the page. Without a poll timer the page makes its own precise one and
  // talks to the scanner from a scanner thread of its own; with one (tests tick it by hand) the
  // scanner's requests run inline.
  // `cancelLink` makes the table's waits give up at the program's end (the scanner thread
  // calls it when it stops). `work`, with a poll timer given: where recognition, writing and
  // printing run instead of inline (a test's worker).
  COCRPageDlg(const MainPageContext& context, scanner::NvUSBTable& nvusbTable,
              std::unique_ptr<PollTimer> pollTimer = nullptr,
              std::function<void()> cancelLink = {},
              std::unique_ptr<BackgroundWork> work = nullptr);
  ~COCRPageDlg() override;

  // --- MainPage ---
  void RunModal() override;
  void Activate() override;
  void EndModal() override;

  // --- PageUi ---
  void RepaintPreview() override;
  void PageImageChanged(bool rowsAdded) override;
  void EnableButton(int id, bool enabled) override;
  void SetBusy(bool busy) override;
  void ApplyLayout(bool zoomed) override;
  QSize AvailableScreenSize() override;
  void SetButtonNote(int id, const QString& note) override;
  void Minimize() override;
  void EndModal(int result) override;
  bool RunSettingsDialog() override;
  void OpenWithDesktop(const QString& path) override;
  void RestoreAndRaise() override;
  void RepaintWindow() override;
  QString ChooseFileToOpen(const QString& title, const QString& filter,
                           const QString& folder) override;
  void ShowMessage(const QString& text) override;
  void ShowAccessHint(const QString& hint) override;

  // The button with control id `id`, the preview, the workflow: for the window's own parts and
  // for tests.
  CMyButton* Button(int id) const;
  CMyStatic* Preview() const { return preview_; }
  WorkPanel* Work() const { return workPanel_; }
  QLabel* ScannerState() const { return scannerState_; }
  PageController& Controller() { return *controller_; }

  // Enter and Esc do nothing; the window system's close request and Exit end the run with 1.
  void done(int result) override;
  void reject() override {}

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void OnInitDialog();
  void CreateButtons();
  void LoadButtonPictures();
  // The tooltips, accessible names and descriptions in the current interface language.
  void ShowInterfaceTexts();
  void ApplyPlacement();
  void RecordPlacement();
  void BuildShape();
  void DrawPreview(QPainter& painter, const QRect& client);
  bool InTitleStrip(const QPoint& point) const;
  bool InPreview(const QPoint& point) const;
  void StartTimers();

  SettingsStore& settings_;
  InterfaceResources& resources_;
  // Made before the controller and stopped before it goes (see ~COCRPageDlg).
  std::unique_ptr<ScannerThread> scannerThread_;
  std::unique_ptr<PageController> controller_;
  CMyStatic* preview_ = nullptr;
  std::map<int, CMyButton*> buttons_;
  QPixmap background_;
  QPixmap previewBackground_;
  QPixmap busyPicture_;
  std::unique_ptr<PreviewPainter> previewPainter_;
  QTimer* scanTimer_ = nullptr;
  QTimer* presenceTimer_ = nullptr;
  QString accessHint_; // drawn over the preview while not empty
  bool dragging_ = false;
  QPoint dragOrigin_;
  bool ending_ = false;

  // --- Output: save dialogs, wait cursor, clipboard (COCRPageDlg_Output.cpp), printing
  // (COCRPageDlg_Print.cpp) ---
public:
  SaveChoice ChooseFileToSave(const QString& suggestedName, const QStringList& filters,
                              const QString& defaultExtension) override;
  void SetWaitCursor(bool wait) override;
  bool ClipboardAvailable() override;
  void SetClipboard(const QString& text, const std::optional<RichText>& rich) override;
  void ShowFailure(const QString& text, const QString& reason) override;
  void PrintPage() override;

protected:
  // One page, then the Print dialog; the printer then takes the picture's own resolution.
  bool OnPreparePrinting(PrintInfo& info) override;
  // Takes what the sheets chosen show.
  void OnBeginPrinting(QPrinter& printer, PrintInfo& info) override;
  // The page picture at one pixel per device pixel, or reduced to fit; a blank sheet without one.
  // Runs on the page's worker.
  void OnPrint(QPainter& painter, PrintInfo& info) override;
  void OnEndPrinting(QPrinter& printer, PrintInfo& info) override;
  // The document is drawn on the page's worker, with the progress, Cancel and the page's commands
  // held as for recognition.
  void RunPrintJob(int pages, std::function<void(JobControl&)> draw,
                   std::function<void(bool cancelled)> finished) override;
  // A short confirmation: sent to the printer, saved to the file, or cancelled.
  void OnPrintOutcome(QPrinter& printer, PrintOutcome outcome) override;

private:
  QString saveFolder_; // where the save dialog opens: the folder last saved in
  // The sheets of the running print job, from sheet printFirstSheet_ on; read by the worker
  // while the job draws and left alone on this thread until it has ended.
  std::vector<PageController::PrintSheet> printSheets_;
  int printFirstSheet_ = 1;

  // --- Work in the background: progress, confirmations, the scanner's state
  // (COCRPageDlg_Work.cpp) ---
public:
  void ShowProgress(const std::optional<WorkProgress>& progress) override;
  void ShowConfirmation(const QString& text) override;
  void ShowScannerState(const QString& text) override;
  void ShowJoinOffer(const QString& text, const QString& action) override;
  // Joins the page shown with its neighbour, or the pages offered.
  static constexpr QKeyCombination kJoinKeys = Qt::CTRL | Qt::Key_J;

private:
  void CreateStatusParts();
  void PlaceScannerState(bool zoomed);

  WorkPanel* workPanel_ = nullptr;
  QLabel* scannerState_ = nullptr;

  // --- The document's pages: the strip and its questions (COCRPageDlg_Document.cpp) ---
public:
  bool AskYesNo(const QString& question) override;
  void ShowPages(const QList<QImage>& thumbnails, int current, bool canUndo) override;
  PageStrip* Strip() const { return pageStrip_; }

private:
  void CreatePageStrip();
  void PlacePageStrip(bool zoomed);
  void ShowPageStripTexts();

  PageStrip* pageStrip_ = nullptr;
};

} // namespace tessavo
