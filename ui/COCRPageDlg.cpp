// SPDX-License-Identifier: GPL-3.0-or-later
// The main page: construction, set-up, and what the workflow asks of the window.
#include "ui/COCRPageDlg.h"

#include "app/InterfaceResources.h"
#include "app/PictureIds.h"
#include "app/StringIds.h"
#include "base/Trace.h"
#include "controls/CMyButton.h"
#include "controls/CMyStatic.h"
#include "scan/ScannerThread.h"
#include "ui/CPersistOpenDlg.h"
#include "ui/PageButtons.h"
#include "ui/PagePictures.h"
#include "ui/PreviewPainter.h"
#include "ui/QtPollTimer.h"
#include "ui/RecognitionWorker.h"
#include "ui/WindowLayout.h"
#include "ui/settings/COCRSettingDlg.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QKeySequence>
#include <QMessageBox>
#include <QPainter>
#include <QShortcut>
#include <QUrl>

#include <algorithm>

namespace tessavo {
namespace {

// The face behind the editing buttons' see-through corners: the canvas of the backgrounds.
const QColor kCanvas(0xEE, 0xF1, 0xF5);

// The keys of the commands that have one, after the desktop's usual ones.
struct ButtonShortcut {
  int id;
  QKeyCombination keys;
};
const ButtonShortcut kShortcuts[] = {
    {control_id::kSaveText, Qt::CTRL | Qt::Key_S},
    {control_id::kSaveImage, Qt::CTRL | Qt::SHIFT | Qt::Key_S},
    {control_id::kPasteText, Qt::CTRL | Qt::Key_C},
    {control_id::kPasteOcrContent, Qt::CTRL | Qt::SHIFT | Qt::Key_C},
    {control_id::kPrintImage, Qt::CTRL | Qt::Key_P},
    {control_id::kDownload, Qt::CTRL | Qt::Key_O},
    {control_id::kRotateRight, Qt::CTRL | Qt::Key_R},
    {control_id::kRotateLeft, Qt::CTRL | Qt::Key_L},
    {control_id::kHelp, QKeyCombination(Qt::Key_F1)},
    {control_id::kExit, Qt::CTRL | Qt::Key_Q},
};

QKeySequence ShortcutOf(int id) {
  for (const ButtonShortcut& entry : kShortcuts)
    if (entry.id == id) return QKeySequence(entry.keys);
  return {};
}

// Tab goes down the left column, into the preview, along the editing row under it, down the
// right column and across the title strip, as the eye reads the window.
constexpr int kTabOrder[] = {
    control_id::kSaveImage,   control_id::kSaveText,        control_id::kPdf,
    control_id::kWord,        control_id::kPreview,         control_id::kRotateLeft,
    control_id::kRotateRight, control_id::kFlip,            control_id::kMirror,
    control_id::kTrim,        control_id::kDownload,        control_id::kPasteOcrContent,
    control_id::kPasteText,   control_id::kSetting,         control_id::kPrintImage,
    control_id::kHelp,        control_id::kMinimize,        control_id::kZoom,
    control_id::kExit,
};

} // namespace

COCRPageDlg::COCRPageDlg(const MainPageContext& context, scanner::NvUSBTable& nvusbTable,
                         std::unique_ptr<PollTimer> pollTimer, std::function<void()> cancelLink,
                         std::unique_ptr<BackgroundWork> work)
    : CPrintPreviewDialog(context.resources, nullptr, Qt::Window | Qt::FramelessWindowHint),
      settings_(context.settings),
      resources_(context.resources) {
  // Recognition, writing and printing run on a worker thread of their own when the page talks
  // to a real scanner; tests that tick the poll by hand run them inline unless they give one.
  // The pages are recognised as they come on as many threads as tessavo-convert would use.
  unsigned backgroundThreads = 0;
  if (!pollTimer) {
    if (!work) work = std::make_unique<RecognitionWorker>();
    backgroundThreads = DefaultRecognitionJobs();
    // TESSAVO_RECOGNITION_THREADS=0 reads every page only when an output asks, as a window
    // without the background does: to watch or time an output's own recognition.
    bool given = false;
    const int threads = qEnvironmentVariableIntValue("TESSAVO_RECOGNITION_THREADS", &given);
    if (given && threads >= 0) backgroundThreads = std::min(static_cast<unsigned>(threads), backgroundThreads);
    pollTimer = std::make_unique<QtPollTimer>();
    // The scanner's answers come back through the window's event loop, in order.
    scannerThread_ = std::make_unique<ScannerThread>(
        [this] {
          QMetaObject::invokeMethod(
              this, [this] { if (scannerThread_) scannerThread_->Deliver(); },
              Qt::QueuedConnection);
        },
        std::move(cancelLink));
  }
  if (!context.fileName.isEmpty())
    TraceF("page: start-up file %s\n", qUtf8Printable(context.fileName));
  controller_ = std::make_unique<PageController>(
      PageDependencies{context.settings, context.resources, nvusbTable, context.workFolder,
                       context.fileName, context.guidePath, std::move(pollTimer),
                       scannerThread_.get(), std::move(work), context.documentFolder,
                       backgroundThreads},
      *this);
  OnInitDialog();
}

COCRPageDlg::~COCRPageDlg() {
  // The controller writes the settings and deletes the temporary files; the scan controller
  // goes first, as it would with the window. A scanner thread still waiting for the scanner is
  // not waited for long: the program's end must not hang on a device (see ScannerThread::Stop).
  if (scannerThread_) scannerThread_->Stop();
  controller_->OnDestroy();
  controller_.reset();
  scannerThread_.reset();
}

void COCRPageDlg::OnInitDialog() {
  setWindowTitle(QStringLiteral("Tessavo"));
  QIcon icon;
  for (qreal ratio : {1.0, 2.0}) {
    const QPixmap picture = LoadPicture(resources_, picture_id::kIcon, ratio);
    if (!picture.isNull()) icon.addPixmap(picture);
  }
  setWindowIcon(icon);

  setMouseTracking(true);
  previewPainter_ = std::make_unique<PreviewPainter>();
  preview_ = new CMyStatic(this);
  preview_->setObjectName(QStringLiteral("Preview"));
  preview_->SetPainter([this](QPainter& painter, const QRect& client) { DrawPreview(painter, client); });
  CreateButtons();
  CreateStatusParts();
  CreatePageStrip();
  ShowInterfaceTexts();

  ApplyPlacement();
  LoadButtonPictures();
  buttons_.at(control_id::kHelp)->setVisible(!controller_->GuidePath().isEmpty());
  controller_->OnInitDialog();
  ApplyLayout(controller_->Zoomed());
  StartTimers();
}

void COCRPageDlg::StartTimers() {
  scanTimer_ = new QTimer(this);
  connect(scanTimer_, &QTimer::timeout, this, [this] { controller_->OnScanTimer(); });
  scanTimer_->start(100);
  presenceTimer_ = new QTimer(this);
  connect(presenceTimer_, &QTimer::timeout, this, [this] { controller_->OnPresenceTimer(); });
  presenceTimer_->start(1000);
  if (!controller_->StartupFile().isEmpty() || controller_->Document().Document().LeftOverPages() > 0)
    QTimer::singleShot(100, this, [this] { controller_->OnStartupTimer(); });
}

void COCRPageDlg::CreateButtons() {
  for (const PageButton& entry : kPageButtons) {
    auto* button = new CMyButton(this);
    button->setObjectName(QLatin1String(entry.name));
    buttons_[entry.id] = button;
  }
  const auto connect = [this](int id, void (PageController::*command)()) {
    QObject::connect(buttons_.at(id), &CMyButton::clicked, this,
                     [this, command] { (controller_.get()->*command)(); });
  };
  connect(control_id::kExit, &PageController::OnExit);
  connect(control_id::kZoom, &PageController::OnZoom);
  connect(control_id::kMinimize, &PageController::OnMinimize);
  connect(control_id::kHelp, &PageController::OnHelp);
  connect(control_id::kSetting, &PageController::OnSetting);
  connect(control_id::kRotateRight, &PageController::OnRotateRight);
  connect(control_id::kRotateLeft, &PageController::OnRotateLeft);
  connect(control_id::kFlip, &PageController::OnFlip);
  connect(control_id::kMirror, &PageController::OnMirror);
  connect(control_id::kTrim, &PageController::OnTrim);
  connect(control_id::kDownload, &PageController::OnDownload);
  connect(control_id::kWord, &PageController::OnWord);
  connect(control_id::kPdf, &PageController::OnPdf);
  connect(control_id::kSaveText, &PageController::OnSaveText);
  connect(control_id::kSaveImage, &PageController::OnSaveImage);
  connect(control_id::kPasteText, &PageController::OnPasteText);
  connect(control_id::kPasteOcrContent, &PageController::OnPasteOcrContent);
  connect(control_id::kPrintImage, &PageController::OnPrintImage);

  // A key does what a click does, and nothing while the button is off or hidden.
  for (const ButtonShortcut& entry : kShortcuts) {
    auto* shortcut = new QShortcut(QKeySequence(entry.keys), this);
    CMyButton* button = buttons_.at(entry.id);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
      if (button->isEnabled() && !button->isHidden()) button->click();
    });
  }

  // Undo and redo have no button of their own: the desktop's keys.
  const auto onKeys = [this](QKeyCombination keys, void (PageController::*command)()) {
    auto* shortcut = new QShortcut(QKeySequence(keys), this);
    QObject::connect(shortcut, &QShortcut::activated, this,
                     [this, command] { (controller_.get()->*command)(); });
  };
  onKeys(Qt::CTRL | Qt::Key_Z, &PageController::OnUndo);
  onKeys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z, &PageController::OnRedo);
  onKeys(Qt::CTRL | Qt::Key_Y, &PageController::OnRedo);
  // Joining has no room on the window's fixed face: the strip's control and this key.
  onKeys(kJoinKeys, &PageController::OnJoinPages);

  preview_->setFocusPolicy(Qt::TabFocus);
  QWidget* previous = nullptr;
  for (int id : kTabOrder) {
    QWidget* widget = id == control_id::kPreview ? static_cast<QWidget*>(preview_) : buttons_.at(id);
    if (previous) setTabOrder(previous, widget);
    previous = widget;
  }
}

void COCRPageDlg::ShowInterfaceTexts() {
  // The buttons carry no caption: the picture fills the button and shows its command, and a
  // caption beside it would be cut in half. So the command name is what the tooltip shows and
  // what assistive technology reads, which does not see the picture.
  for (const PageButton& entry : kPageButtons) {
    CMyButton* button = buttons_.at(entry.id);
    const QString name = resources_.LoadString(entry.id);
    // The key in the desktop's own words ("Ctrl+S"), which follow its language.
    const QKeySequence keys = ShortcutOf(entry.id);
    button->setToolTip(keys.isEmpty() ? name
                                      : QStringLiteral("%1 (%2)").arg(
                                            name, keys.toString(QKeySequence::NativeText)));
    button->setAccessibleName(name);
    button->setAccessibleDescription(resources_.LoadString(entry.description));
  }
  preview_->setAccessibleName(resources_.LoadString(string_id::kPreviewName));
  ShowPageStripTexts();
}

void COCRPageDlg::LoadButtonPictures() {
  // The pictures are chosen for the pixel ratio the window has at this moment; this runs once,
  // during set-up.
  const qreal ratio = devicePixelRatioF();
  QPalette palette = this->palette();
  palette.setColor(QPalette::Button, kCanvas);
  for (const PageButton& entry : kPageButtons) {
    CMyButton* button = buttons_.at(entry.id);
    button->setPalette(palette);
    button->SetStateImages(LoadPicture(resources_, entry.pictures.normal, ratio),
                           LoadPicture(resources_, entry.pictures.hover, ratio),
                           LoadPicture(resources_, entry.pictures.pressed, ratio),
                           LoadPicture(resources_, entry.pictures.disabled, ratio));
    button->SetBorderVisible(false);
    button->FitToNormalImage();
    button->SetPressedShift(0, 0);
  }
}

// An unknown id gives null instead of an exception, which lets EnableButton ignore ids that have
// no button.
CMyButton* COCRPageDlg::Button(int id) const {
  const auto found = buttons_.find(id);
  return found == buttons_.end() ? nullptr : found->second;
}

void COCRPageDlg::RunModal() {
  exec();
  if (scannerThread_) scannerThread_->Stop();
  controller_->OnDestroy();
}

void COCRPageDlg::Activate() {
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

// Ends the whole program run, whereas the overload taking a result only closes this dialog.
void COCRPageDlg::EndModal() {
  done(QDialog::Accepted);
  // Ends the loops of any dialog or message box open over the page too; no loop starts again
  // in this process.
  QCoreApplication::exit(0);
}

// repaint() draws before it returns, so the new state shows even if the caller goes on working
// without returning to the event loop.
void COCRPageDlg::RepaintPreview() {
  if (preview_) preview_->repaint();
}

void COCRPageDlg::PageImageChanged(bool rowsAdded) {
  // The painter has to hear of the change first, because the repaint below draws at once and would
  // otherwise use what it held before.
  if (previewPainter_) previewPainter_->PageChanged(rowsAdded);
  RepaintPreview();
}

void COCRPageDlg::EnableButton(int id, bool enabled) {
  CMyButton* button = Button(id);
  if (!button) return;
  button->SetForcedImage(-1);
  button->setEnabled(enabled);
}

void COCRPageDlg::SetBusy(bool busy) {
  if (preview_) preview_->SetBusy(busy);
}

void COCRPageDlg::Minimize() { showMinimized(); }

void COCRPageDlg::EndModal(int result) { done(result); }

bool COCRPageDlg::RunSettingsDialog() {
  COCRSettingDlg dialog(settings_, resources_, this);
  if (dialog.exec() != COCRSettingDlg::kOk) return false;
  // OK loads the interface language's module again, maybe another one: the window follows it at
  // once, the buttons' pictures (which carry their names), the backgrounds and the texts the
  // desktop reads out alike.
  ShowInterfaceTexts();
  LoadButtonPictures();
  ApplyLayout(controller_->Zoomed());
  return true;
}

void COCRPageDlg::OpenWithDesktop(const QString& path) {
  // fromLocalFile keeps special characters as part of the path: in "/tmp/a#1.pdf" the "#1.pdf"
  // stays in the file name instead of becoming a URL fragment. A failure is only traced; the
  // caller is not told.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
    TraceF("page: the desktop could not open %s\n", qUtf8Printable(path));
}

void COCRPageDlg::RestoreAndRaise() {
  if (isMinimized()) showNormal();
  repaint();
  raise();
  activateWindow();
}

void COCRPageDlg::RepaintWindow() { repaint(); }

QString COCRPageDlg::ChooseFileToOpen(const QString& title, const QString& filter,
                                      const QString& folder) {
  CPersistOpenDlg dialog(title, filter, folder, this);
  // Cancelling returns an empty string, so callers must test for that before using the path.
  return dialog.exec() == QDialog::Accepted ? dialog.ChosenFile() : QString();
}

void COCRPageDlg::ShowMessage(const QString& text) {
  QMessageBox::warning(this, QStringLiteral("Tessavo"), text);
}

void COCRPageDlg::ShowAccessHint(const QString& hint) {
  // Stored before the null check, so a hint given before the preview exists is still drawn later.
  // An empty hint clears both the note and the accessible description.
  accessHint_ = hint;
  if (!preview_) return;
  // Read out by assistive technology, which does not see the drawing.
  preview_->setAccessibleDescription(hint);
  RepaintPreview();
}

void COCRPageDlg::DrawPreview(QPainter& painter, const QRect& client) {
  if (!controller_) return; // the page is going
  // Held while it is drawn: the painter reads the pixels during the call.
  const page::PagePicture picture = controller_->Page();
  PageImageView page;
  if (!picture.Empty()) {
    page = {picture.Bits(),  picture.BitsPerPixel(), picture.Width(), picture.Height(),
            picture.Pitch(), picture.XScale(),       picture.YScale()};
  }
  const PreviewGeometry drawn =
      previewPainter_->Draw(painter, page, client.size(), previewBackground_, busyPicture_,
                            preview_->Busy(), controller_->TrimRectangle());
  if (page.bits) controller_->SetPreviewGeometry(drawn.scale, drawn.displayed);
  PreviewPainter::DrawNote(painter, client.size(), accessHint_);
  if (preview_->hasFocus()) {
    // Tabbed to, the preview shows it as the buttons do: Esc then leaves trimming from here.
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(client).adjusted(1, 1, -1, -1));
  }
}

} // namespace tessavo
