// SPDX-License-Identifier: GPL-3.0-or-later
// Two scans of one wide page joined into one page of the document: the Join command, its step
// back and forth, and the offer after a scan that overlaps the page before it.
#include "ui/PageController.h"
#include "ui/PageDocumentBridge.h"

#include "app/InterfaceResources.h"
#include "app/StringIds.h"
#include "base/Trace.h"
#include "clean/PageRasters.h"
#include "clean/PassJoiner.h"
#include "page/PageBytes.h"
#include "ui/PageUi.h"

#include <memory>

namespace tessavo {
namespace {

// A page of the document as the joiner takes it: its scanner's stretch made.
clean::Raster RasterOfContent(const std::string& content, page::PagePicture& picture) {
  picture = page::DecodePage(content);
  picture.ApplyPendingScale();
  return clean::RasterOf(picture);
}

int RefusalText(clean::JoinRefusal refusal) {
  switch (refusal) {
  case clean::JoinRefusal::Depths:
    return string_id::kJoinDepths;
  case clean::JoinRefusal::Unusable:
    return string_id::kJoinUnusable;
  case clean::JoinRefusal::None:
  case clean::JoinRefusal::NoOverlap:
    break;
  }
  return string_id::kJoinNoOverlap;
}

} // namespace

std::optional<int> PageController::JoinOffered() const {
  if (!joinOffer_) return std::nullopt;
  return joinOffer_->first;
}

void PageController::OnJoinPages() {
  if (!DocumentCommandsAllowed() || session_->Count() < 2) return;
  // The raw scan, desk and all, is no pass to join: the cleaned one will be in a moment.
  if (cleanings_ > 0) {
    joinWhenCleaned_ = true;
    return;
  }
  if (joinOffer_) {
    JoinPages(joinOffer_->first);
    return;
  }
  const int shown = session_->Current();
  JoinPages(shown + 1 < session_->Count() ? shown : shown - 1);
}

void PageController::OnJoinOfferGone() { joinOffer_.reset(); }

void PageController::WithdrawJoinOffer() {
  if (!joinOffer_) return;
  joinOffer_.reset();
  ui_.ShowJoinOffer(QString(), QString());
}

void PageController::JoinPages(int first) {
  if (!DocumentCommandsAllowed() || first < 0 || first + 1 >= session_->Count()) return;
  WithdrawJoinOffer();
  const document::Document& document = session_->Document();
  const auto at = static_cast<std::size_t>(first);
  // Both as the work folder keeps them: the page shown is the document's as it is shown.
  auto contents = std::make_shared<std::pair<std::optional<std::string>, std::optional<std::string>>>(
      document.Content(at), document.Content(at + 1));
  if (!contents->first || !contents->second) {
    ui_.ShowMessage(resources_.LoadString(string_id::kPageNotReadBack).arg(contents->first ? first + 2 : first + 1));
    return;
  }
  const document::PageKey keys[2] = {document.Key(at), document.Key(at + 1)};
  const std::uint64_t revision = pageRevision_;
  struct Outcome {
    clean::JoinRefusal refusal = clean::JoinRefusal::None;
    page::PagePicture picture;
    std::string content;
  };
  auto outcome = std::make_shared<Outcome>();
  WorkProgress shown;
  shown.joiningFrom = first + 1;
  StartWorking(shown);
  work_->Run(
      [contents, outcome](JobControl& control) {
        page::PagePicture left, right;
        const clean::Raster a = RasterOfContent(*contents->first, left);
        const clean::Raster b = RasterOfContent(*contents->second, right);
        contents->first.reset();
        contents->second.reset();
        const clean::JoinResult joined = clean::JoinPasses(a, b);
        if (control.Cancelled()) return;
        if (!joined.joined) {
          outcome->refusal = joined.refusal;
          return;
        }
        outcome->picture = clean::PictureOf(joined.page, left);
        outcome->content = page::EncodePage(outcome->picture);
        if (outcome->content.empty()) outcome->refusal = clean::JoinRefusal::Unusable;
      },
      [this, first, keys, revision, outcome](bool cancelled) {
        StopWorking();
        if (cancelled || cancelAsked_) {
          TraceF("page: the join was cancelled\n");
          ui_.ShowConfirmation(resources_.LoadString(string_id::kJoinCancelled));
          return;
        }
        if (outcome->refusal != clean::JoinRefusal::None) {
          TraceF("page: pages %d and %d not joined\n", first + 1, first + 2);
          ui_.ShowMessage(resources_.LoadString(string_id::kPagesNotJoined)
                              .arg(first + 1)
                              .arg(first + 2)
                              .arg(resources_.LoadString(RefusalText(outcome->refusal))));
          return;
        }
        // A scan may have begun meanwhile, and the commands that change the document were off;
        // whatever changed the pages, the join is of the pages as they were.
        const document::Document& now = session_->Document();
        const auto place = static_cast<std::size_t>(first);
        if (!scanner_ || revision != pageRevision_ || !DocumentCommandsAllowed() ||
            place + 1 >= now.Count() || now.Key(place) != keys[0] || now.Key(place + 1) != keys[1]) {
          TraceF("page: the pages changed while they were joined; the join is dropped\n");
          ui_.ShowConfirmation(resources_.LoadString(string_id::kJoinPagesChanged));
          return;
        }
        rawScan_ = {};
        partialPage_ = false;
        ShowHint();
        scanner_->RestorePage(std::move(outcome->picture)); // shown at once
        const std::uint64_t joined = session_->Joined(first, std::move(outcome->content));
        if (joined != 0) history_.RecordJoined(joined);
        EnterReady();
        QueueBackgroundRecognition();
        ui_.ShowConfirmation(
            resources_.LoadString(string_id::kPagesJoined).arg(first + 1).arg(first + 2));
      });
}

void PageController::SplitJoinedPage(std::uint64_t joinedPage) {
  // The two pages come back as the document kept them: what was recognised of them still holds.
  const std::optional<int> first = session_->Split(joinedPage);
  if (!first) {
    TraceF("page: the joined page is no longer in the document\n");
    return;
  }
  rawScan_ = {};
  EnterReady();
  QueueBackgroundRecognition();
  // The band may still say that they were joined.
  ui_.ShowConfirmation(resources_.LoadString(string_id::kJoinUndone).arg(*first + 1).arg(*first + 2));
}

void PageController::JoinPagesAgain(std::uint64_t joinedPage) {
  if (!session_->JoinAgain(joinedPage)) {
    TraceF("page: the joined pages no longer stand side by side\n");
    return;
  }
  rawScan_ = {};
  EnterReady();
  QueueBackgroundRecognition();
}

void PageController::LookForOverlap() {
  if (!session_ || !scanner_ || mode_ != PageMode::Ready || working_) return;
  const int scan = session_->Current();
  if (scan < 1 || scanner_->Page().Empty()) return;
  const document::Document& document = session_->Document();
  const auto at = static_cast<std::size_t>(scan);
  auto before = std::make_shared<std::optional<std::string>>(document.Content(at - 1));
  if (!*before) return;
  const JoinOffer offer{scan - 1, document.Key(at - 1).id, document.Key(at).id};
  const page::PagePicture shown = scanner_->Page();
  const std::uint64_t revision = pageRevision_;
  auto overlaps = std::make_shared<bool>(false);
  // The overlap search alone, a fifth of a join: nothing is joined without the user's word.
  work_->Run(
      [before, shown, overlaps](JobControl&) {
        page::PagePicture previous;
        const clean::Raster a = RasterOfContent(**before, previous);
        before->reset();
        page::PagePicture scanned = shown;
        scanned.ApplyPendingScale();
        *overlaps = clean::PassesOverlap(a, clean::RasterOf(scanned));
      },
      [this, offer, revision, overlaps](bool) {
        if (!*overlaps || revision != pageRevision_ || !DocumentCommandsAllowed()) return;
        const document::Document& now = session_->Document();
        const auto place = static_cast<std::size_t>(offer.first);
        if (session_->Current() != offer.first + 1 || place + 1 >= now.Count() ||
            now.Key(place).id != offer.firstId || now.Key(place + 1).id != offer.scanId)
          return;
        joinOffer_ = offer;
        ui_.ShowJoinOffer(resources_.LoadString(string_id::kJoinOffer).arg(offer.first + 1),
                          resources_.LoadString(string_id::kJoinOfferAction));
      });
}

} // namespace tessavo
