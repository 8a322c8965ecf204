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

std::uint64_t DocumentSession::Joined(int first, std::string content) {
  if (first < 0 || first + 1 >= Count()) return 0;
  const auto at = static_cast<std::size_t>(first);
  const std::uint64_t parts[2] = {document_.Key(at).id, document_.Key(at + 1).id};
  const std::uint64_t id = document_.JoinPages(at, std::move(content));
  if (id == 0) return 0;
  for (const std::uint64_t part : parts) keptThumbnails_[part] = thumbnails_.takeAt(first);
  joinParts_[id] = {parts[0], parts[1]};
  thumbnails_.insert(first, shown_.Thumbnail());
  TellStorageFault();
  UpdateStrip();
  return id;
}

std::optional<int> DocumentSession::Split(std::uint64_t id) {
  const std::optional<std::size_t> at = document_.SplitJoined(id);
  if (!at) return std::nullopt;
  const auto first = static_cast<qsizetype>(*at);
  keptThumbnails_[id] = thumbnails_.takeAt(first);
  for (const std::size_t part : {*at + 1, *at}) {
    const auto kept = keptThumbnails_.find(document_.Key(part).id);
    thumbnails_.insert(first, kept == keptThumbnails_.end() ? QImage() : kept->second);
    if (kept != keptThumbnails_.end()) keptThumbnails_.erase(kept);
  }
  ShowPage(document_.Current());
  UpdateStrip();
  return static_cast<int>(first);
}

bool DocumentSession::JoinAgain(std::uint64_t id) {
  const auto parts = joinParts_.find(id);
  if (parts == joinParts_.end()) return false;
  const std::optional<std::size_t> at = document_.JoinAgain(id);
  if (!at) return false;
  const auto first = static_cast<qsizetype>(*at);
  for (const std::uint64_t part : parts->second) keptThumbnails_[part] = thumbnails_.takeAt(first);
  const auto kept = keptThumbnails_.find(id);
  thumbnails_.insert(first, kept == keptThumbnails_.end() ? QImage() : kept->second);
  if (kept != keptThumbnails_.end()) keptThumbnails_.erase(kept);
  ShowPage(document_.Current());
  UpdateStrip();
  return true;
}

void DocumentSession::ForgetJoins() {
  document_.ForgetJoins();
  keptThumbnails_.clear();
  joinParts_.clear();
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
  keptThumbnails_.clear();
  joinParts_.clear();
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
