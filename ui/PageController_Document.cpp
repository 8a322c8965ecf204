// SPDX-License-Identifier: GPL-3.0-or-later
// The page's document of many pages: every page scanned or opened is kept, in the work folder,
// and the page shown is one of them.
#include "ui/PageController.h"
#include "ui/PageDocumentBridge.h"

#include "base/Trace.h"
#include "document/WorkFolder.h"
#include "ocr/LanguageCatalogue.h"
#include "ui/PageUi.h"

#include <QDir>
#include <QFile>
#include <QObject>

namespace tessavo {
void PageController::StartDocument(const QString& folder, bool background) {
  const QString where =
      folder.isEmpty() ? QDir(workFolder_).filePath(QStringLiteral("document")) : folder;
  document_ = std::make_unique<document::Document>(
      QFile::encodeName(where).toStdString(),
      background ? document::Document::Writing::InBackground : document::Document::Writing::Inline);
  documentBridge_ = std::make_unique<DocumentBridge>(*this);
  session_ = std::make_unique<DocumentSession>(*document_, *documentBridge_, *documentBridge_,
                                               resources_);
  session_->SetStripUpdate([this](const QList<QImage>& thumbnails, int current, bool canUndo) {
    ui_.ShowPages(thumbnails, current, canUndo);
  });
  if (background) {
    documentEvents_ = std::make_unique<QObject>();
    // A page the disk would not take is told when the writer finds out, on this thread.
    document_->SetWritten([this] {
      QMetaObject::invokeMethod(documentEvents_.get(), [this] { session_->TellStorageFault(); },
                                Qt::QueuedConnection);
    });
  }
}

void PageController::KeepPageAdded() {
  WithdrawJoinOffer();
  if (session_ && scanner_ && !scanner_->Page().Empty()) session_->PageAdded();
  QueueBackgroundRecognition();
}

void PageController::KeepPageEdited() {
  WithdrawJoinOffer();
  if (session_ && scanner_ && !scanner_->Page().Empty()) session_->PageEdited();
  QueueBackgroundRecognition();
}

RecognitionKey PageController::DocumentPageKey(std::size_t index,
                                               std::span<const std::int32_t> languages) const {
  // Apart from the page shown, whose results are keyed by the controller's own revision.
  constexpr std::uint64_t kDocumentPage = std::uint64_t{1} << 63;
  const document::PageKey key = session_->Document().Key(index);
  return {kDocumentPage | key.id, key.revision, {languages.begin(), languages.end()}};
}

void PageController::QueueBackgroundRecognition() {
  if (!background_ || !session_) return;
  const RecognitionLanguageList languages = ReadRecognitionLanguages(settings_);
  const document::Document& document = session_->Document();
  // Only what is not kept or under way is queued: after an edit, the page edited. Each job is
  // told where its page is, and reads it when it starts.
  for (std::size_t i = 0; i < document.Count(); ++i) {
    RecognitionKey key = DocumentPageKey(i, languages.Indices());
    if (recognitions_.Contains(key) || background_->Pending(key)) continue;
    background_->Queue(key, document.Source(i));
  }
}

std::vector<document::PageKey> PageController::PagesWritten(bool wholeDocument) const {
  std::vector<document::PageKey> pages;
  const document::Document& document = session_->Document();
  if (document.Empty()) return pages;
  if (!wholeDocument) return {document.Key(document.Current())};
  for (std::size_t i = 0; i < document.Count(); ++i) pages.push_back(document.Key(i));
  return pages;
}

bool PageController::DocumentCommandsAllowed() const {
  // A scan or a load fills the page shown, trimming works on it, a command reads it.
  return session_ && !working_ && (mode_ == PageMode::Idle || mode_ == PageMode::Ready);
}

void PageController::ShowPageOfDocument() {
  // The steps to undo were the page shown before's: they do not apply to another page, nor do
  // the pages a join of it kept.
  history_.Clear();
  if (session_) session_->ForgetJoins();
  WithdrawJoinOffer();
  if (session_->Count() == 0 || !scanner_ || scanner_->Page().Empty()) {
    EnterInitialState();
    return;
  }
  partialPage_ = false;
  ShowHint();
  EnterReady();
}

void PageController::OnChoosePage(int index) {
  if (!DocumentCommandsAllowed() || !scanner_) return;
  if (index < 0 || index >= session_->Count() || index == session_->Current()) return;
  // Reading and decoding a page takes long enough to be felt: the worker does both, with the
  // busy band up, and the page shown stays until the chosen one is ready.
  const document::Document& document = session_->Document();
  const document::PageSource source = document.Source(static_cast<std::size_t>(index));
  const document::PageKey key = document.Key(static_cast<std::size_t>(index));
  auto picture = std::make_shared<page::PagePicture>();
  StartWorking(WorkProgress{.openingPicture = true});
  work_->Run(
      [source, picture](JobControl&) {
        if (const std::optional<std::string> content = source.Read())
          *picture = page::DecodePage(*content);
      },
      [this, index, key, picture](bool) {
        StopWorking();
        // The page shown before stays when the chosen one cannot be shown.
        if (picture->Empty() || index >= session_->Count() ||
            session_->Document().Key(static_cast<std::size_t>(index)) != key) {
          TraceF("document: page %d cannot be shown\n", index + 1);
          return;
        }
        scanner_->RestorePage(std::move(*picture));
        session_->Shown(index);
        ShowPageOfDocument();
      });
}

void PageController::OnMovePage(int from, int to) {
  if (!DocumentCommandsAllowed()) return;
  WithdrawJoinOffer();
  session_->Move(from, to);
}

void PageController::OnRemovePage(int index) {
  if (!DocumentCommandsAllowed()) return;
  if (index < 0 || index >= session_->Count()) return;
  const int shown = session_->Current();
  WithdrawJoinOffer();
  // Its result, when read already, stays for an undo; what is still to be read is not read.
  if (background_)
    background_->Drop(DocumentPageKey(static_cast<std::size_t>(index), {}).page);
  session_->Remove(index);
  if (index == shown) ShowPageOfDocument();
}

void PageController::OnUndoRemovePage() {
  if (!DocumentCommandsAllowed()) return;
  session_->UndoRemove();
  ShowPageOfDocument();
  // The page back is read again unless its result is still kept.
  QueueBackgroundRecognition();
}

} // namespace tessavo
