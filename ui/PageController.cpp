// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PageController.h"
#include "ui/PageDocumentBridge.h"

#include "clean/PageRasters.h"

#include "app/InterfaceResources.h"
#include "app/QuickStartGuide.h"
#include "app/StringIds.h"
#include "base/FileTarget.h"
#include "base/StoredSettings.h"
#include "base/Trace.h"
#include "page/PictureFiles.h"
#include "scan/CScanner_FreeImage.h"
#include "scanner/NvUSBTable.h"
#include "ui/PageButtons.h"
#include "ui/PageUi.h"
#include "ui/WindowLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

namespace tessavo {
namespace {

constexpr int kColorMode = 1;   // "OCRScanColor": 1 colour, anything else grey
constexpr int kDialogOk = 1;    // the page's modal result when it ends normally

// The picture types the open dialog offers.
const char* const kOpenPatterns = "*.tif *.tiff *.jpg *.jpeg *.bmp *.png *.j2k *.j2c";

} // namespace

PageController::PageController(PageDependencies dependencies, PageUi& ui)
    : settings_(dependencies.settings),
      resources_(dependencies.resources),
      nvusbTable_(dependencies.nvusbTable),
      ui_(ui),
      startupFile_(std::move(dependencies.startupFile)),
      guidePath_(std::move(dependencies.guidePath)),
      workFolder_(std::move(dependencies.workFolder)),
      backgroundWriting_(dependencies.work != nullptr),
      work_(dependencies.work ? std::move(dependencies.work) : std::make_unique<InlineWork>()) {
  work_->SetProgressHandler([this](const WorkProgress& progress) {
    if (!working_) return;
    WorkProgress shown = progress;
    shown.printing = printing_;
    ui_.ShowProgress(shown);
  });
  zoomed_ = settings_.GetProfileInt(kSettingsSection, settings::kMaxWnd, 0) == 1;
  scanner_ = std::make_unique<CScanner_FreeImage>(
      dependencies.nvusbTable, *this, std::move(dependencies.pollTimer),
      PageAssembly::Incremental, dependencies.linkRunner);

  // The temporary files hold the user's pages and texts: the folder is theirs alone.
  if (!QFileInfo(workFolder_).isDir()) {
    if (QDir().mkpath(workFolder_))
      QFile::setPermissions(workFolder_, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
    else
      TraceF("page: cannot make the work folder %s\n", qUtf8Printable(workFolder_));
  }
  const QDir folder(workFolder_);
  for (const char* name : {"temp.bmp", "temp.rtf", "temp.txt", "temp.docx", "temp.xlsx", "temp.pdf"})
    temporaryFiles_ << folder.filePath(QLatin1String(name));

  placement_ = WindowPlacement::FromRecord(settings::ReadWindowPlacement(settings_));
  StartDocument(dependencies.documentFolder, backgroundWriting_);
  if (dependencies.backgroundThreads > 0)
    background_ = std::make_unique<BackgroundRecognition>(dependencies.backgroundThreads, recognitions_);
}

PageController::~PageController() {
  // The worker may be writing the temporary files or using the engine: it stops first.
  work_.reset();
  // Recognitions in the background stop within a word: the window does not wait for them.
  background_.reset();
  // A window ended otherwise than by Exit (the session's end, kill -TERM, another start taking
  // over) leaves a document of unsaved pages for the next start to offer back; a single page
  // goes with the window, as it always has.
  if (document_ && (document_->Count() <= 1 || !document_->Unsaved())) document_->Clear();
  for (const QString& path : temporaryFiles_) {
    if (QFileInfo(path).isFile()) QFile::remove(path);
  }
  settings_.WriteProfileInt(kSettingsSection, settings::kMaxWnd, zoomed_ ? 1 : 0);
  const settings::WindowPlacementRecord record = placement_.ToRecord();
  settings_.WriteProfileBinary(kSettingsSection, settings::kWindowPlacement, record);
  // The engine goes with the members, after the settings are safe.
}

void PageController::OnInitDialog() {
  // A zoomed window kept from a larger screen would reach beyond this one: it starts normal, and
  // the settings keep what it really is.
  const bool fits = ZoomFits();
  if (!fits) zoomed_ = false;
  ShowZoomAvailability(fits);
  SendColorMode(settings_.GetProfileInt(kSettingsSection, settings::kScanColor, kColorMode));
  if (scanner_) scanner_->RequestDpiLow();
  EnterInitialState();
  // The scan controller has looked for the scanner already.
  UpdateAccessHint();
  UpdateScannerState();
}

// From here on scanner_ is null; the timer handlers and mode changes test for that before they use
// it.
void PageController::OnDestroy() { scanner_.reset(); }

void PageController::SendColorMode(int color) {
  if (scanner_) scanner_->RequestColorMode(color == kColorMode);
}

void PageController::EnableButtons(std::span<const int> ids, bool enabled) {
  for (int id : ids) SetButton(id, enabled);
}

bool PageController::HeldWhileWorking(int id) {
  const auto in = [id](std::span<const int> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  return in(kOutputButtons) || in(kPictureButtons) || id == control_id::kTrim ||
         id == control_id::kDownload || id == control_id::kSetting;
}

void PageController::SetButton(int id, bool enabled) {
  wantedButtons_[id] = enabled;
  ui_.EnableButton(id, enabled && !(working_ && HeldWhileWorking(id)));
}

void PageController::EnterInitialState() {
  mode_ = PageMode::Idle;
  if (background_) background_->Pause(false);
  ui_.SetBusy(false);
  EnableButtons(kOutputButtons, false);
  EnableButtons(kPictureButtons, false);
  SetButton(control_id::kTrim, false);
  SetButton(control_id::kDownload, true);
  if (scanner_) scanner_->ClearPageGeometry();
  ui_.RepaintPreview();
}

void PageController::EnterReady() {
  mode_ = PageMode::Ready;
  if (background_) background_->Pause(false);
  ui_.SetBusy(false);
  EnableButtons(kOutputButtons, true);
  EnableButtons(kPictureButtons, true);
  SetButton(control_id::kTrim, true);
  SetButton(control_id::kDownload, true);
  ui_.RepaintPreview();
}

void PageController::EnterScanStart() {
  partialPage_ = false;
  ShowHint();
  ui_.RestoreAndRaise();
  mode_ = PageMode::Scanning;
  ++pageRevision_;
  WithdrawJoinOffer();
  // The scan has the cores: the pages wait until it is over.
  if (background_) background_->Pause(true);
  ui_.SetBusy(true);
  ui_.RepaintPreview();
  SetButton(control_id::kDownload, false);
  if (!scanner_) return;
  if (scanner_->Bits() != nullptr) history_.RecordReplaced(scanner_->Page());
  scanner_->StartScan();
  // The page so far is gone, without a word from the controller.
  ui_.PageImageChanged(false);
  UpdateScannerState();
}

void PageController::EnterTrimming() {
  WithdrawJoinOffer();
  mode_ = PageMode::Trimming;
  EnableButtons(kOutputButtons, false);
  EnableButtons(kPictureButtons, false);
  SetButton(control_id::kDownload, false);
  trimStart_.reset();
  trimEnd_.reset();
}

void PageController::OnPageChanged(const PageUpdate& update) {
  ++pageRevision_;
  ui_.PageImageChanged(update.rowsAdded > 0);
  if (mode_ == PageMode::Scanning) UpdateScannerState();
}

void PageController::UpdateScannerState() {
  QString state;
  if (mode_ == PageMode::Scanning)
    state = resources_.LoadString(string_id::kScanningLines)
                .arg(scanner_ && scanner_->Bits() ? scanner_->Height() : 0);
  else if (scanner_ && scanner_->Slot() != 0)
    state = resources_.LoadString(string_id::kScannerReady);
  else
    state = resources_.LoadString(string_id::kNoScanner);
  if (state == shownScannerState_) return;
  shownScannerState_ = state;
  ui_.ShowScannerState(state);
}

// --- Timers ---

void PageController::FollowScanner(bool scanning) {
  switch (mode_) {
  case PageMode::Idle:
  case PageMode::Ready:
    if (scanning) EnterScanStart();
    break;
  case PageMode::Scanning:
    if (scanning) break;
    rawScan_ = {};
    // The scanner's own stretch first: the page kept and cleaned is the page as it is to be.
    if (scanner_) scanner_->ApplyPendingScale();
    EnterReady();
    UpdateScannerState();
    // The scan joins the document; the pages before it stay.
    KeepPageAdded();
    // The lines received stay the page; a note, not a dialog, tells the user to scan again for
    // the whole of it (a dialog would hold every button until it is closed).
    if (scanner_ && scanner_->LinesLost()) {
      partialPage_ = true;
      ShowHint();
    }
    CleanScannedPage();
    break;
  case PageMode::Loading:
  case PageMode::Trimming:
    break;
  }
}

void PageController::CleanScannedPage() {
  if (!scanner_ || scanner_->Page().Empty() ||
      settings_.GetProfileInt(kSettingsSection, settings::kCleanScans, 1) == 0) {
    LookForOverlap();
    return;
  }
  // The raw scan stays shown and usable while the worker cleans a copy of it; the cleaned page
  // counts only if nothing changed the page meanwhile.
  const page::PagePicture raw = scanner_->Page();
  const std::uint64_t revision = pageRevision_;
  auto cleaned = std::make_shared<page::PagePicture>();
  ++cleanings_;
  joinWhenCleaned_ = false;
  work_->Run([raw, cleaned](JobControl&) { *cleaned = clean::CleanPicture(raw); },
             // Cleaning runs to its end whatever is cancelled: the cancel is an output command's.
             [this, raw, revision, cleaned](bool) {
               --cleanings_;
               if (!scanner_ || revision != pageRevision_ || mode_ != PageMode::Ready) {
                 TraceF("page: the page changed while the scan was cleaned; the cleaned page is "
                        "dropped\n");
                 // A join asked for meanwhile waited for nothing more.
                 if (cleanings_ == 0 && std::exchange(joinWhenCleaned_, false)) OnJoinPages();
                 return;
               }
               const bool join = std::exchange(joinWhenCleaned_, false);
               // A command reading the raw page meanwhile: it must not find another page when
               // it ends.
               if (working_) return;
               if (!cleaned->Empty() && !cleaned->SharesPixelsWith(raw)) {
                 rawScan_ = raw;
                 // One step back gives the scan as the hand made it.
                 history_.RecordReplaced(raw);
                 scanner_->ReplacePage(*cleaned); // shown at once: the page tells the window
                 KeepPageEdited();
               }
               // The second pass over a wide page is known once it is the page it will be: a
               // join asked for meanwhile joins it now, else one may be offered.
               if (join)
                 OnJoinPages();
               else
                 LookForOverlap();
             });
}

void PageController::OnScanTimer() {
  if (!scanner_) {
    FollowScanner(false);
    return;
  }
  // The mode is the one when the scanner answers: what the user did meanwhile counts.
  statusWatch_.Ask(scanner_->Session(), [this](std::optional<std::uint32_t> status) {
    FollowScanner(scan::StatusWatch::IsScanning(status));
  });
}

void PageController::OnPresenceTimer() {
  if (!scanner_) return;
  const bool waiting = scanner_->Runner().Waiting() >= kNotAnsweringAfter;
  if (waiting != notAnswering_) {
    notAnswering_ = waiting;
    ShowHint();
  }
  if (presenceAsked_) return;
  presenceAsked_ = true;
  scanner_->RequestPresenceCheck([this](bool searched) {
    presenceAsked_ = false;
    UpdateAccessHint();
    UpdateScannerState();
    if (searched && scanner_->Slot() != 0) ui_.RestoreAndRaise();
  });
}

bool PageController::ScannerRefused() const {
  // What the last walk for the scanner could not open.
  return scanner_ && scanner_->Slot() == 0 && scanner_->Refused();
}

void PageController::UpdateAccessHint() {
  const bool refused = ScannerRefused();
  if (refused == accessHint_) return;
  accessHint_ = refused;
  ShowHint();
}

// One note over the preview: a scanner that does not answer says so before the access hint, and
// both before a partial page.
void PageController::ShowHint() {
  QString hint;
  if (notAnswering_)
    hint = resources_.LoadString(string_id::kScannerNotAnswering);
  else if (accessHint_)
    hint = resources_.LoadString(string_id::kScannerAccessHint);
  else if (partialPage_)
    hint = resources_.LoadString(string_id::kPartialPage);
  if (hint == shownHint_) return;
  shownHint_ = hint;
  ui_.ShowAccessHint(hint);
}

void PageController::OnStartupTimer() {
  // The pages of a window that did not end come first; a picture named joins them.
  if (session_ && session_->OfferLeftOver()) {
    ShowPageOfDocument();
    QueueBackgroundRecognition();
  }
  if (!startupFile_.isEmpty()) LoadPicture(startupFile_);
}

// --- Picture buttons ---

void PageController::OnRotateRight() {
  if (working_) return;
  if (scanner_->Bits() != nullptr) history_.RecordOperation(PageHistory::Operation::RotateRight);
  scanner_->RotateRight();
  EnterReady();
  KeepPageEdited();
}

void PageController::OnRotateLeft() {
  if (working_) return;
  if (scanner_->Bits() != nullptr) history_.RecordOperation(PageHistory::Operation::RotateLeft);
  scanner_->RotateLeft();
  EnterReady();
  KeepPageEdited();
}

void PageController::OnFlip() {
  if (working_) return;
  if (scanner_->Bits() != nullptr) history_.RecordOperation(PageHistory::Operation::Flip);
  scanner_->FlipPage();
  EnterReady();
  KeepPageEdited();
}

void PageController::OnMirror() {
  if (working_) return;
  if (scanner_->Bits() != nullptr) history_.RecordOperation(PageHistory::Operation::Mirror);
  scanner_->MirrorPage();
  EnterReady();
  KeepPageEdited();
}

void PageController::OnTrim() {
  if (working_) return;
  if (mode_ != PageMode::Trimming) {
    EnterTrimming();
    return;
  }
  EnterReady();
  if (!trimStart_ || !trimEnd_) return;
  const QRect d = displayed_;
  const auto clampX = [&](int x) { return std::clamp(x, d.left(), d.left() + d.width()); };
  const auto clampY = [&](int y) { return std::clamp(y, d.top(), d.top() + d.height()); };
  const int x1 = clampX(trimStart_->x()), x2 = clampX(trimEnd_->x());
  const int y1 = clampY(trimStart_->y()), y2 = clampY(trimEnd_->y());
  int left = std::min(x1, x2), right = std::max(x1, x2);
  const int top = std::min(y1, y2), bottom = std::max(y1, y2);
  if (d.left() != 0) {
    left -= d.left();
    right -= d.left();
  }
  if (right == left || bottom == top) {
    ui_.RepaintPreview();
    return;
  }
  const auto picture = [&](int value) {
    return static_cast<int>(static_cast<float>(value) * previewScale_);
  };
  history_.RecordReplaced(scanner_->Page());
  scanner_->TrimPage(picture(left), picture(top), picture(right), picture(bottom));
  KeepPageEdited();
}

void PageController::ApplyHistoryStep(const PageHistory::Step& step) {
  if (step.operation) {
    switch (*step.operation) {
    case PageHistory::Operation::RotateRight:
      scanner_->RotateRight();
      break;
    case PageHistory::Operation::RotateLeft:
      scanner_->RotateLeft();
      break;
    case PageHistory::Operation::Flip:
      scanner_->FlipPage();
      break;
    case PageHistory::Operation::Mirror:
      scanner_->MirrorPage();
      break;
    }
  } else {
    scanner_->RestorePage(step.picture);
  }
  partialPage_ = false;
  ShowHint();
  if (scanner_->Bits() != nullptr)
    EnterReady();
  else
    EnterInitialState();
  // The document keeps the page as it is shown.
  KeepPageEdited();
}

void PageController::OnUndo() {
  if (working_ || !scanner_ || (mode_ != PageMode::Ready && mode_ != PageMode::Idle)) return;
  WithdrawJoinOffer();
  if (const std::optional<PageHistory::Step> step = history_.Undo(scanner_->Page())) {
    if (step->joinedPage != 0)
      SplitJoinedPage(step->joinedPage);
    else
      ApplyHistoryStep(*step);
  }
}

void PageController::OnRedo() {
  if (working_ || !scanner_ || (mode_ != PageMode::Ready && mode_ != PageMode::Idle)) return;
  WithdrawJoinOffer();
  if (const std::optional<PageHistory::Step> step = history_.Redo(scanner_->Page())) {
    if (step->joinedPage != 0)
      JoinPagesAgain(step->joinedPage);
    else
      ApplyHistoryStep(*step);
  }
}

// --- Trimming by mouse ---

void PageController::OnTrimPress(QPoint point) {
  if (mode_ == PageMode::Trimming) trimStart_ = point;
}

void PageController::OnTrimDrag(QPoint point, QSize client) {
  if (mode_ != PageMode::Trimming) return;
  // In a 300 by 400 preview x stays within 2 to 298 and y within 2 to 400. The inner max keeps the
  // upper bound from falling below 2, as std::clamp requires.
  trimEnd_ = QPoint(std::clamp(point.x(), 2, std::max(2, client.width() - 2)),
                    std::clamp(point.y(), 2, std::max(2, client.height())));
  ui_.RepaintPreview();
}

void PageController::OnLeaveTrimming() {
  if (mode_ != PageMode::Trimming) return;
  trimStart_.reset();
  trimEnd_.reset();
  EnterReady();
}

void PageController::OnTrimClear() {
  // The mode stays Trimming, so another rectangle can be drawn at once.
  if (mode_ != PageMode::Trimming) return;
  trimStart_.reset();
  trimEnd_.reset();
  ui_.RepaintPreview();
}

// The corners come in the order they were drawn, not sorted: the second may lie left of or above
// the first.
std::optional<std::pair<QPoint, QPoint>> PageController::TrimRectangle() const {
  if (mode_ != PageMode::Trimming || !trimStart_ || !trimEnd_) return std::nullopt;
  return std::make_pair(*trimStart_, *trimEnd_);
}

// --- Loading a picture ---

void PageController::OnDownload() {
  if (!working_) LoadPicture(QString());
}

QString PageController::CardPictureFolder() const {
  if (scanner_) {
    const std::string card = scanner_->Session().CardFolder();
    if (!card.empty()) {
      const QString folder = QDir(QString::fromStdString(card)).filePath(QStringLiteral("DCIM/100MEDIA"));
      if (QFileInfo(folder).isDir()) return folder;
    }
  }
  // Without a pictures folder the dialog would open in whatever folder the program was started
  // from.
  const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  return QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

page::PagePicture PageController::Page() const {
  return scanner_ ? scanner_->Page() : page::PagePicture{};
}

QString PageController::LoadFailure(const QString& path) const {
  const std::string name = QFile::encodeName(path).toStdString();
  page::LoadFailure kind = page::LoadFailure::NotAPicture;
  std::string detail;
  if (scanner_ && scanner_->LoadFailureKind() != page::LoadFailure::None) {
    kind = scanner_->LoadFailureKind();
    detail = scanner_->LoadFailure();
  } else if (const auto unreadable = page::CheckReadable(name)) {
    kind = unreadable->failure;
    detail = unreadable->detail;
  }
  QString reason;
  switch (kind) {
  case page::LoadFailure::LinkLoop:
    reason = resources_.LoadString(string_id::kReasonLinkLoop);
    break;
  case page::LoadFailure::PathNoAccess:
    reason = resources_.LoadString(string_id::kReasonPathNoAccess);
    break;
  case page::LoadFailure::PathNotAFolder:
    reason = resources_.LoadString(string_id::kReasonPathNotAFolder);
    break;
  case page::LoadFailure::Missing:
    reason = resources_.LoadString(string_id::kReasonMissing);
    break;
  case page::LoadFailure::Folder:
    reason = resources_.LoadString(string_id::kReasonFolder);
    break;
  case page::LoadFailure::NoPermission:
    reason = resources_.LoadString(string_id::kReasonNotReadable);
    break;
  case page::LoadFailure::None:
  case page::LoadFailure::NotAPicture:
    reason = resources_.LoadString(string_id::kReasonNotAPicture);
    break;
  case page::LoadFailure::NotARegularFile:
    reason = resources_.LoadString(string_id::kReasonNotARegularFile);
    break;
  case page::LoadFailure::CannotOpen:
    // The system's own words for why it would not open the file.
    reason = resources_.LoadString(string_id::kReasonCannotOpen)
                 .arg(QString::fromStdString(detail));
    break;
  case page::LoadFailure::NoSuchPage:
    reason = resources_.LoadString(string_id::kReasonNoSuchPage);
    break;
  case page::LoadFailure::SizeUnknown:
    reason = resources_.LoadString(string_id::kReasonSizeUnknown);
    break;
  case page::LoadFailure::TooLarge:
    reason = resources_.LoadString(string_id::kReasonTooLarge);
    break;
  case page::LoadFailure::CutShort:
    reason = resources_.LoadString(string_id::kReasonCutShort);
    break;
  }
  if (!detail.empty()) TraceF("page: %s cannot be opened: %s\n", name.c_str(), detail.c_str());
  return resources_.LoadString(string_id::kCannotOpen).arg(QDir::toNativeSeparators(path), reason);
}

void PageController::LoadPicture(const QString& path) {
  // The page being read stays as it is; a file named at start waits for no one, it is not opened.
  if (working_) return;
  const PageMode before = mode_;
  mode_ = PageMode::Loading;
  QString file = path;
  if (file.isEmpty()) {
    file = ui_.ChooseFileToOpen(resources_.LoadString(string_id::kOpenTitle),
                                resources_.LoadString(string_id::kOpenFilter)
                                    .arg(QLatin1String(kOpenPatterns)),
                                CardPictureFolder());
    if (file.isEmpty()) {
      // Cancelled: the page goes on as it was, following the scanner again.
      mode_ = before;
      return;
    }
  }
  if (!scanner_) {
    mode_ = before;
    return;
  }
  // Decoding a page's picture takes long enough to be felt: the worker reads it, with the busy
  // band up, and the page shown stays until it is ready. Whatever the worker still has of the
  // page shown (its cleaning) is of a page about to go.
  ++pageRevision_;
  auto loaded = std::make_shared<page::LoadedPicture>();
  const std::string name = QFile::encodeName(file).toStdString();
  StartWorking(WorkProgress{.openingPicture = true});
  work_->Run([loaded, name](JobControl&) { *loaded = page::LoadPicture(name, 0); },
             [this, loaded, file, path](bool) {
               StopWorking();
               // A scan that began meanwhile made the page: the picture read is not wanted now.
               if (mode_ != PageMode::Loading) return;
               ShowLoadedPicture(std::move(*loaded), file, path.isEmpty());
             });
}

void PageController::ShowLoadedPicture(page::LoadedPicture loaded, const QString& file,
                                       bool chosen) {
  ++pageRevision_;
  // The page shown until now, back if the file cannot be opened, and a step to undo if it can.
  const page::PagePicture shown = scanner_->Page();
  const bool partial = partialPage_;
  const QString path = chosen ? QString() : file;
  if (scanner_->TakeLoadedPicture(std::move(loaded))) {
    // The partial scan is no longer the page.
    partialPage_ = false;
    ShowHint();
    history_.RecordReplaced(shown);
    if (path.isEmpty()) ui_.RepaintWindow();
    EnterReady();
    KeepPageAdded();
    // The page is one picture: the file's further pages are not lost without a word.
    if (const int pages = scanner_->PicturePages(); pages > 1)
      ui_.ShowMessage(resources_.LoadString(string_id::kOtherPagesNotOpened).arg(pages));
    return;
  }
  // A file that cannot be opened costs the user nothing: the page stays as it was.
  const QString failure = LoadFailure(file);
  if (scanner_ && !shown.Empty()) {
    scanner_->RestorePage(shown);
    partialPage_ = partial;
    ShowHint();
    if (path.isEmpty()) ui_.RepaintWindow();
    EnterReady();
  } else {
    EnterInitialState();
  }
  ui_.ShowMessage(failure);
}

void PageController::OnExit() {
  // Asks before a document of unsaved pages goes; the work folder is left empty.
  if (session_ && !session_->MayExit()) return;
  ui_.EndModal(kDialogOk);
}

bool PageController::ZoomFits() {
  const QSize available = ui_.AvailableScreenSize();
  availableScreen_ = available;
  if (available.isEmpty()) return true;
  const QSize zoomed = WindowSize(true);
  return zoomed.width() <= available.width() && zoomed.height() <= available.height();
}

void PageController::ShowZoomAvailability(bool fits) {
  // Zoomed, the button must stay to come back; the window is zoomed only where it fits.
  SetButton(control_id::kZoom, fits || zoomed_);
  ui_.SetButtonNote(control_id::kZoom,
                    fits ? QString() : resources_.LoadString(string_id::kZoomDoesNotFit));
}

void PageController::OnZoom() {
  const bool fits = ZoomFits();
  if (zoomed_ || fits) {
    zoomed_ = !zoomed_;
    ui_.ApplyLayout(zoomed_);
    settings_.WriteProfileInt(kSettingsSection, settings::kMaxWnd, zoomed_ ? 1 : 0);
  }
  ShowZoomAvailability(fits);
}

void PageController::OnWindowMoved() {
  if (ui_.AvailableScreenSize() == availableScreen_) return;
  const bool fits = ZoomFits();
  if (zoomed_ && !fits) {
    zoomed_ = false;
    ui_.ApplyLayout(false);
    settings_.WriteProfileInt(kSettingsSection, settings::kMaxWnd, 0);
  }
  ShowZoomAvailability(fits);
}

void PageController::OnMinimize() { ui_.Minimize(); }

void PageController::OnHelp() {
  if (guidePath_.isEmpty()) return;
  // The settings dialog may have switched the interface language since the guide was found.
  const int language = settings_.GetProfileInt(kSettingsSection, settings::kLanguage, lang::kNone);
  ui_.OpenWithDesktop(QuickStartGuideFor(guidePath_, language));
}

void PageController::OnSetting() {
  if (working_) return;
  const int before = settings_.GetProfileInt(kSettingsSection, settings::kScanColor, kColorMode);
  if (!ui_.RunSettingsDialog()) return;
  // The dialog may have switched the interface language.
  if (!shownHint_.isEmpty()) {
    shownHint_.clear();
    ShowHint();
  }
  // The window gave every button its texts again: Zoom's note, too, in the language now chosen.
  ShowZoomAvailability(ZoomFits());
  shownScannerState_.clear();
  UpdateScannerState();
  const int after = settings_.GetProfileInt(kSettingsSection, settings::kScanColor, kColorMode);
  if (after != before) SendColorMode(after);
  // The recognition languages may have changed: what was kept was read in the others.
  QueueBackgroundRecognition();
}

} // namespace tessavo
