// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PagePicture.h"

#include "ocr/COCREngine.h"
#include "ocr/RecognitionCache.h"
#include "ocr/output/CDocumentOutput.h"
#include "page/PagePicture.h"
#include "page/PictureFiles.h"
#include "scan/LinkRunner.h"
#include "scan/PageObserver.h"
#include "scan/PollTimer.h"
#include "scan/StatusWatch.h"
#include "ui/BackgroundRecognition.h"
#include "ui/BackgroundWork.h"
#include "ui/DocumentSession.h"
#include "ui/PageHistory.h"
#include "ui/PageMode.h"
#include "ui/WindowPlacement.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tessavo {

class CScanner_FreeImage;
class InterfaceResources;
class PageUi;
class SettingsStore;
namespace scanner {
class NvUSBTable;
} // namespace scanner

// What the page works with; the window's start-up or a test makes them.
struct PageDependencies {
  SettingsStore& settings;
  InterfaceResources& resources;
  scanner::NvUSBTable& nvusbTable;
  QString workFolder;                   // folder of the temporary files, made when missing
  QString startupFile;                  // picture named on the command line; may be empty
  QString guidePath;                    // the quick-start guide; empty: Help is hidden
  std::unique_ptr<PollTimer> pollTimer; // the scan controller's 10 ms poll
  // Where the scanner's requests run (the window's scanner thread); null: inline, each request
  // answered before the call that made it returns.
  LinkRunner* linkRunner = nullptr;
  // Where recognition and document writing run (the window's worker thread); null: inline, each
  // command finished before it returns.
  std::unique_ptr<BackgroundWork> work;
  // Where the document's pages wait until they are saved (made private when missing); empty:
  // "document" in the work folder.
  QString documentFolder = {};
  // Threads that recognise the document's pages in the background as they come, each with an
  // engine of its own; 0: none, the pages are recognised when an output asks for them.
  unsigned backgroundThreads = 0;
};

// The main page's workflow without widgets: the page mode and its buttons, the window's size
// and placement as stored, the scan controller and the recognition engine it owns, the commands
// of the title strip and the Setting button, and the temporary files. Whatever needs the window
// or the desktop goes through PageUi.
class PageController final : public PageObserver {
public:
  // Reads "MaxWnd" and "WP", creates the scan controller (which looks for a scanner at once) and
  // the work folder when it is missing (readable by the user alone).
  PageController(PageDependencies dependencies, PageUi& ui);
  // Deletes the temporary files, writes "MaxWnd" and "WP", then releases the engine.
  ~PageController() override;
  PageController(const PageController&) = delete;
  PageController& operator=(const PageController&) = delete;

  // The window is up: sends the stored colour mode and the low resolution to the scanner, then
  // enters the initial state.
  void OnInitDialog();
  // The window is going: the scan controller stops and releases its page.
  void OnDestroy();

  // --- Commands of the title strip and the Setting button ---
  void OnExit();
  // Zooms or comes back to the normal size; never zooms beyond the screen's available area.
  void OnZoom();
  // The window moved, perhaps to another screen: Zoom follows what fits there, and a zoomed
  // window too large for it comes back to the normal size.
  void OnWindowMoved();
  void OnMinimize();
  void OnHelp();
  void OnSetting();

  // --- Timers of the window ---
  // The timers ask the scanner through the link runner and decide when it answers, so that a
  // scanner that does not answer holds no button; a timer whose last question is still out
  // asks nothing more.
  // Every 100 ms: starts a scan when the scanner reports one (from Idle or Ready) and ends it
  // when the scanner stops.
  void OnScanTimer();
  // Every second: checks that the scanner is still there, and looks for one when it is not.
  // While there is none but a removable drive's node was refused for lack of permission (a
  // scanner the user has not been granted yet), the preview shows the hint that names the
  // command granting access; it goes once a scanner is found or no drive is refused. While a
  // question has waited kNotAnsweringAfter or longer for the scanner, the preview says that the
  // scanner is not answering instead, until it answers.
  void OnPresenceTimer();
  static constexpr std::chrono::milliseconds kNotAnsweringAfter{2000};
  // Once, shortly after start: opens the picture named on the command line.
  void OnStartupTimer();

  // --- Picture buttons ---
  void OnRotateRight();
  void OnRotateLeft();
  void OnFlip();
  void OnMirror();
  // First press: trimming starts. Second press: the marked part of the page is kept.
  void OnTrim();
  // Ctrl+Z: the last turn, flip, mirror, trim, opened or scanned page is taken back; Ctrl+Shift+Z
  // or Ctrl+Y: done again. Only while the page is shown or empty (not while scanning, trimming or
  // working); nothing when there is no step.
  void OnUndo();
  void OnRedo();
  const PageHistory& History() const { return history_; }
  // Opens a picture chosen by the user, from the scanner's card when it is mounted.
  void OnDownload();

  // --- Trimming by mouse, in preview coordinates ---
  // A press in the preview while trimming: the rectangle starts there.
  void OnTrimPress(QPoint point);
  // The mouse moved with the button held while trimming: the rectangle ends there, kept inside
  // the preview of size `client` (x in [2, width - 2], y in [2, height]).
  void OnTrimDrag(QPoint point, QSize client);
  // The right button while trimming: no rectangle.
  void OnTrimClear();
  // Esc while trimming: trimming ends as if Trim were pressed without a rectangle. Outside
  // trimming it does nothing.
  void OnLeaveTrimming();
  // The rectangle being marked, when both corners are set.
  std::optional<std::pair<QPoint, QPoint>> TrimRectangle() const;

  // The last drawing of the preview: picture pixels per preview pixel, and where the picture
  // stands in the preview.
  void SetPreviewGeometry(float scale, QRect displayed) {
    previewScale_ = scale;
    displayed_ = displayed;
  }

  // --- Page modes ---
  // No page: output, picture and Trim buttons off, Download on, busy picture off.
  void EnterInitialState();
  // A page is shown: every editing button on, busy picture off.
  void EnterReady();
  // Opens the picture file at `path`, or the one the user chooses when `path` is empty.
  void LoadPicture(const QString& path);

  // The window's placement changed (never called for a minimised window).
  void RecordPlacement(const WindowPlacement& placement) { placement_ = placement; }

  // PageObserver: the scan controller changed the page image; the preview is redrawn at once.
  void OnPageChanged(const PageUpdate& update) override;

  bool Zoomed() const { return zoomed_; }
  PageMode Mode() const { return mode_; }
  const WindowPlacement& Placement() const { return placement_; }
  const QString& GuidePath() const { return guidePath_; }
  const QString& StartupFile() const { return startupFile_; }
  const QString& WorkFolder() const { return workFolder_; }
  // The six temporary files: picture, RTF, text, DOCX, XLSX and PDF.
  const QStringList& TemporaryFiles() const { return temporaryFiles_; }
  // The scan controller; null once the window is gone.
  CScanner_FreeImage* Scanner() const { return scanner_.get(); }
  // The page as it is now, to draw or print (no page once the window is gone). A copy shares
  // the pixels and stays as it is.
  page::PagePicture Page() const;
  // The access hint is shown (see OnPresenceTimer).
  bool AccessHintShown() const { return accessHint_; }
  // "The scanner is not answering" is shown (see OnPresenceTimer).
  bool NotAnsweringShown() const { return notAnswering_; }
  // The page is a scan that lost lines on the way (a block dropped or narrower than the page):
  // the preview says so, under the notes above, until the next scan starts or a file is opened.
  bool PartialPageShown() const { return partialPage_; }
  // The scan as the hand made it, before cleaning made it the page; empty when the last scan was
  // not cleaned (or a picture was opened since). Kept for a step back to it.
  const page::PagePicture& RawScan() const { return rawScan_; }
  InterfaceResources& Resources() const { return resources_; }

  // --- The document of pages (PageController_Document.cpp) ---
  // Each finished scan and each picture opened joins the document after the page shown and is
  // shown; each edit changes the page shown. Ignored while a scan, trimming or a command runs.
  void OnChoosePage(int index);
  void OnMovePage(int from, int to);
  void OnRemovePage(int index);
  void OnUndoRemovePage();
  const DocumentSession& Document() const { return *session_; }

  // --- Two scans of one wide page joined (PageController_Join.cpp) ---
  // Ctrl+J or the strip's Join control: the page shown and the next (the one before it when it
  // is the last; the pages offered while a join is offered) are joined on the worker into one
  // page, which takes their place in the document, is shown and recognised. One Undo parts it
  // into the two pages as they were, and Redo joins them again. Pages that do not overlap are
  // refused with the reason, and nothing changes; Cancel leaves them as they were.
  void OnJoinPages();
  // The offer to join went by itself (its time was up).
  void OnJoinOfferGone();
  // Joining is offered: the scan shown overlaps the page before it (its index), as found on the
  // worker after the scan ended and was cleaned.
  std::optional<int> JoinOffered() const;

private:
  // A picture read for Download or a file named at start made the page, or its failure told.
  void ShowLoadedPicture(page::LoadedPicture loaded, const QString& file, bool chosen);
  class DocumentBridge;
  // `background`: the pages are encoded and written on the document's writer thread.
  void StartDocument(const QString& folder, bool background);
  // The page shown joined the document, or changed in it.
  void KeepPageAdded();
  void KeepPageEdited();
  bool DocumentCommandsAllowed() const;
  // The pages an output writes, each in its present revision: every page of the document, or
  // the page shown alone.
  std::vector<document::PageKey> PagesWritten(bool wholeDocument) const;
  void ShowPageOfDocument();
  // Joins the pages at `first` and `first + 1`.
  void JoinPages(int first);
  void SplitJoinedPage(std::uint64_t joinedPage);
  void JoinPagesAgain(std::uint64_t joinedPage);
  // After a scan ended (and was cleaned): looks on the worker whether it overlaps the page
  // before it, and offers to join them when it does.
  void LookForOverlap();
  void WithdrawJoinOffer();
  struct JoinOffer {
    int first;                      // the page before the scan
    std::uint64_t firstId, scanId;  // their pages, which must still stand there
  };
  std::optional<JoinOffer> joinOffer_;
  // Scans being cleaned on the worker; a join asked for meanwhile waits for the last of them.
  int cleanings_ = 0;
  bool joinWhenCleaned_ = false;

  void EnableButtons(std::span<const int> ids, bool enabled);
  // Cleans the page a scan has just made on the worker, when the settings ask for it.
  void CleanScannedPage();
  bool ZoomFits();
  void ShowZoomAvailability(bool fits);
  void SendColorMode(int color);
  void EnterScanStart();
  void EnterTrimming();
  void FollowScanner(bool scanning);
  QString CardPictureFolder() const;
  QString LoadFailure(const QString& path) const;
  bool ScannerRefused() const;
  void UpdateAccessHint();
  void ShowHint();
  // Tells the window the scanner's state when it changed: none, ready, or scanning with the lines
  // received so far.
  void UpdateScannerState();

  SettingsStore& settings_;
  InterfaceResources& resources_;
  scanner::NvUSBTable& nvusbTable_;
  PageUi& ui_;
  COCREngine engine_;
  QString startupFile_;
  QString guidePath_;
  QString workFolder_;
  bool zoomed_ = false;
  QSize availableScreen_; // the available area Zoom was last judged by
  PageMode mode_ = PageMode::Idle;
  // Corners of the trim rectangle in preview coordinates; unset outside trimming.
  std::optional<QPoint> trimStart_;
  std::optional<QPoint> trimEnd_;
  float previewScale_ = 1.0f;
  QRect displayed_;
  WindowPlacement placement_;
  std::unique_ptr<CScanner_FreeImage> scanner_;
  QStringList temporaryFiles_;
  bool accessHint_ = false;
  bool notAnswering_ = false;
  bool partialPage_ = false; // the last scan lost lines; until a scan starts or a file loads
  page::PagePicture rawScan_;
  QString shownHint_; // the note over the preview; empty: none
  QString shownScannerState_;
  PageHistory history_;
  void ApplyHistoryStep(const PageHistory::Step& step);
  // A timer's question to the scanner is still out.
  scan::StatusWatch statusWatch_;
  bool presenceAsked_ = false;

  // --- Output commands (PageController_Output.cpp) ---
public:
  // Word and PDF: the page recognised and saved as a DOCX or PDF document where the user says.
  void OnWord();
  void OnPdf();
  // Save Text: the page recognised and saved as RTF, DOCX, XLSX, PDF or plain text, chosen by
  // the name the user gives.
  void OnSaveText();
  // Save Image: the picture saved as JPEG, or as BMP, PNG or TIFF when the name says so.
  void OnSaveImage();
  // Paste Text: the page recognised and its plain text put on the clipboard.
  void OnPasteText();
  // Paste OCR Content: the page recognised and put on the clipboard as RTF and plain text.
  void OnPasteOcrContent();
  // Print Image: the picture printed on one sheet through the Print dialog.
  void OnPrintImage();
  // Recognises the page in the stored recognition languages under the wait cursor, leaving the
  // result in the engine for the exports. True, with the page Ready; false after telling the
  // user "Recognize Failed", with the document exports deleted and the mode unchanged.
  //
  // While a command recognises or writes, the commands that would change the page or start
  // another output are off (their buttons disabled, their calls ignored), the progress is shown,
  // and OnCancelWork stops it. A cancelled command, or one whose page changed meanwhile (a scan
  // began), writes nothing and leaves the mode as it was.
  //
  // A recognition's result is kept until the page or the recognition languages change, so that
  // several outputs of one page recognise it once.
  //
  // Esc or the progress's Cancel: the running command stops; nothing when none runs.
  void OnCancelWork();
  // A command recognises or writes.
  bool Working() const { return working_; }
  // Rises with every change of the page's picture (scan, load, rotate, trim ...).
  std::uint64_t PageRevision() const { return pageRevision_; }
  // The recognitions kept for reuse.
  RecognitionCache& Recognitions() { return recognitions_; }
  // The background recognition of the document's pages; null without one.
  BackgroundRecognition* Background() const { return background_.get(); }
  // Recognitions begun, in the background and by the output commands.
  int RecognitionsRun() const {
    return outputRecognitions_.load() + (background_ ? background_->Recognitions() : 0);
  }
  // Where a picture of `picture` pixels goes on a sheet whose printable area is `sheet` device
  // pixels: one picture pixel per device pixel, reduced with its aspect kept when it does not
  // fit (never enlarged), at the top, centred across. Empty when either size is empty.
  static QRect PrintPlacement(QSize picture, QSize sheet);
  // Dots per inch to print the picture at, so that it comes out at its true size: its own
  // resolution, or 300 (a scan's) when it records none that is plausible.
  int PrintResolution() const;
  // The sheets Print prints: every page of a document of many, else the page shown.
  int PrintPageCount() const;
  // What a sheet of a print job shows, taken on the window's thread when the job starts and made
  // a picture where the job draws: the page shown, or where a document page can be read.
  struct PrintSheet {
    page::PagePicture picture;
    std::optional<document::PageSource> source;
    // The picture, upright stretch made; no page when it cannot be read. On any thread.
    page::PagePicture Picture() const;
  };
  // Sheets `first` to `last` (from 0, both included) of PrintPageCount(); a sheet that cannot be
  // read shows no page.
  std::vector<PrintSheet> PrintSheets(int first, int last) const;
  // Runs a print job's drawing of `pages` sheets on the worker as the other commands run theirs:
  // its progress shown ("Printing page n of m"), Cancel offered, the page's commands held; then
  // `finished` with whether Cancel was asked for. While another command works nothing is drawn:
  // `finished` comes at once, as cancelled.
  void RunPrintJob(int pages, std::function<void(JobControl&)> draw,
                   std::function<void(bool cancelled)> finished);
  // The extension of a save dialog's filter entry, from its first pattern: "JPG" for
  // "JPG file (*.JPG)"; empty when the entry has none.
  static QString FilterExtension(const QString& filter);

private:
  struct SaveDialog;
  // `chosenFilter`, when given, receives the index of the type chosen in the dialog.
  QString AskWhereToSave(const SaveDialog& dialog, int* chosenFilter = nullptr);
  void SaveDocument(const SaveDialog& dialog,
                    std::optional<KOVA::DOCUMENT_OUTPUT::DocumentFormat> format);
  bool CopyToChosenFile(const QString& temporary, const QString& chosen);
  // Recognises the page in the stored recognition languages, or takes the result kept for it, and
  // then runs `write` with the result in the engine, both on the worker; `finish` gets on this
  // thread what `write` threw (empty: nothing). A failed recognition is told ("Recognize Failed")
  // and ends there, with the document exports deleted.
  // `needsPictures`: `write` writes a PDF, which a result kept without its pictures cannot serve.
  void RecognizeThen(std::function<void()> write, std::function<void(const QString&)> finish,
                     bool needsPictures = false);
  // The key of the document's page `index` in the recognition languages `languages`.
  RecognitionKey DocumentPageKey(std::size_t index, std::span<const std::int32_t> languages) const;
  // Queues the document's pages whose result in the stored languages is not kept yet.
  void QueueBackgroundRecognition();
  // A document of more than one page: the commands write all of it (PageController_DocumentOutput.cpp).
  bool WritesWholeDocument() const;
  // Saves every page of the document into one multi-page TIFF at `chosen`.
  void SaveDocumentAsTiff(const QString& chosen);
  // Recognises every page of the document in turn on the worker and writes them to `temporary`
  // as one document in `format`, a page per page; `finish` as for RecognizeThen.
  // `alsoWrite` (not for a PDF) writes more of the same pages on the worker after the document.
  using WholeDocumentWrite = std::function<void(const KOVA::DOCUMENT_OUTPUT::CDocumentOutput&,
                                                const std::vector<KOVA::CPage>&)>;
  void WriteWholeDocument(KOVA::DOCUMENT_OUTPUT::DocumentFormat format, const QString& temporary,
                          const QString& title, std::function<void(const QString&)> finish,
                          WholeDocumentWrite alsoWrite = {}, bool pdfArchival = false);
  void StartWorking(const WorkProgress& shown);
  void StopWorking();
  void RemoveDocumentExports();
  // Buttons through the held state: while working, the page's commands stay off whatever the
  // mode says, and take the state the mode wanted once the work is over.
  void SetButton(int id, bool enabled);
  static bool HeldWhileWorking(int id);

  // Results of the document's pages, layouts only, and of the page shown: enough for a document
  // of many pages, the least recently used going first beyond.
  RecognitionCache recognitions_{256};
  std::unique_ptr<BackgroundRecognition> background_;
  std::atomic<int> outputRecognitions_{0};
  std::uint64_t pageRevision_ = 0;
  bool working_ = false;
  bool printing_ = false; // the work is a print job's drawing
  bool cancelAsked_ = false;
  std::map<int, bool> wantedButtons_;
  // The document: its pages on disk, the bridge to the page shown, the session over both.
  // Where the document's writer thread reaches this thread; outlives the document.
  std::unique_ptr<QObject> documentEvents_;
  std::unique_ptr<document::Document> document_;
  std::unique_ptr<DocumentBridge> documentBridge_;
  std::unique_ptr<DocumentSession> session_;
  bool backgroundWriting_ = false; // the real worker: pages are written in the background too
  // Last, so that the worker stops before the engine and the files it uses go.
  std::unique_ptr<BackgroundWork> work_;
};

} // namespace tessavo
