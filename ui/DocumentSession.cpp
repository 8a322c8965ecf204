// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/DocumentSession.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/Trace.h"

#include <cstring>

namespace tessavo {

DocumentSession::DocumentSession(document::Document& document, ShownPage& shown,
                                 DocumentQuestions& questions, const InterfaceResources& resources)
    : document_(document), shown_(shown), questions_(questions), resources_(resources) {}

void DocumentSession::SetStripUpdate(StripUpdate update) {
  stripUpdate_ = std::move(update);
  UpdateStrip();
}

bool DocumentSession::OfferLeftOver() {
  const std::size_t count = document_.LeftOverPages();
  if (count == 0 || !document_.Empty()) return false;
  const QString question =
      count == 1 ? resources_.LoadString(string_id::kRestoreOnePage)
                 : resources_.LoadString(string_id::kRestorePages).arg(count);
  if (!questions_.Ask(question)) {
    document_.DiscardLeftOver();
    return false;
  }
  document_.RestoreLeftOver();
  // Each page shown once for its thumbnail, then the one that was current stays shown.
  thumbnails_.clear();
  for (std::size_t i = 0; i < document_.Count(); ++i) {
    const std::optional<std::string> content = document_.Content(i);
    thumbnails_.push_back(content && shown_.Show(*content) ? shown_.Thumbnail() : QImage());
  }
  ShowPage(document_.Current());
  UpdateStrip();
  return true;
}

void DocumentSession::PageAdded() {
  document::Document::Encoder encode = shown_.Encoder();
  if (!encode) return;
  document_.Add(std::move(encode));
  thumbnails_.insert(static_cast<qsizetype>(document_.Current()), shown_.Thumbnail());
  TellStorageFault();
  UpdateStrip();
}

void DocumentSession::PageEdited() {
  if (document_.Empty()) return PageAdded();
  document::Document::Encoder encode = shown_.Encoder();
  if (!encode) return;
  document_.Replace(std::move(encode));
  thumbnails_[static_cast<qsizetype>(document_.Current())] = shown_.Thumbnail();
  TellStorageFault();
  UpdateStrip();
}

bool DocumentSession::ShowPage(std::size_t index) {
  const std::optional<std::string> content = document_.Content(index);
  return content && shown_.Show(*content);
}

bool DocumentSession::Choose(int index) {
  if (index < 0 || index >= Count() || index == Current()) return false;
  if (!ShowPage(static_cast<std::size_t>(index))) {
    // The page shown before stays: it is still the one in the preview.
    TraceF("document: page %d cannot be shown\n", index + 1);
    return false;
  }
  document_.SetCurrent(static_cast<std::size_t>(index));
  UpdateStrip();
  return true;
}

void DocumentSession::Shown(int index) {
  if (index < 0 || index >= Count()) return;
  document_.SetCurrent(static_cast<std::size_t>(index));
  UpdateStrip();
}

void DocumentSession::Move(int from, int to) {
  if (from < 0 || to < 0 || from >= Count() || to >= Count() || from == to) return;
  document_.Move(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
  thumbnails_.move(from, to);
  UpdateStrip();
}

void DocumentSession::Remove(int index) {
  if (index < 0 || index >= Count()) return;
  const bool wasShown = index == Current();
  document_.Remove(static_cast<std::size_t>(index));
  removedThumbnails_.push_back({index, thumbnails_.takeAt(index)});
  if (document_.Empty()) {
    shown_.ShowNone();
  } else if (wasShown) {
    ShowPage(document_.Current());
  }
  UpdateStrip();
}

void DocumentSession::UndoRemove() {
  if (!document_.UndoRemove() || removedThumbnails_.isEmpty()) return;
  const RemovedThumbnail removed = removedThumbnails_.takeLast();
  thumbnails_.insert(static_cast<qsizetype>(document_.Current()), removed.thumbnail);
  ShowPage(document_.Current());
  UpdateStrip();
}

bool DocumentSession::MayExit() {
  // A single page ends with the window as it always has; the question is for documents.
  if (const std::size_t unsaved = document_.UnsavedPages(); unsaved > 0 && document_.Count() > 1) {
    QString question;
    if (unsaved == 1) {
      std::size_t page = 0;
      while (document_.Saved(page)) ++page;
      question = resources_.LoadString(string_id::kDiscardUnsavedPage).arg(page + 1);
    } else {
      question = resources_.LoadString(string_id::kDiscardUnsavedPages).arg(unsaved);
    }
    if (!questions_.Ask(question)) return false;
  }
  document_.Clear();
  thumbnails_.clear();
  removedThumbnails_.clear();
  return true;
}

void DocumentSession::TellStorageFault() {
  if (const int fault = document_.TakeStorageFault(); fault != 0)
    questions_.Tell(resources_.LoadString(string_id::kPagesOnlyInMemory)
                        .arg(QString::fromStdString(document_.Folder()),
                             QString::fromLocal8Bit(std::strerror(fault))));
}

void DocumentSession::UpdateStrip() {
  if (stripUpdate_) stripUpdate_(thumbnails_, Current(), document_.CanUndoRemove());
}

} // namespace tessavo
