// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PageHistory.h"

#include <utility>

namespace tessavo {
namespace {

PageHistory::Operation Opposite(PageHistory::Operation operation) {
  switch (operation) {
  case PageHistory::Operation::RotateRight:
    return PageHistory::Operation::RotateLeft;
  case PageHistory::Operation::RotateLeft:
    return PageHistory::Operation::RotateRight;
  case PageHistory::Operation::Flip:
  case PageHistory::Operation::Mirror:
    break;
  }
  return operation; // its own opposite
}

std::size_t BytesOf(const std::deque<PageHistory::Step>& steps) {
  std::size_t bytes = 0;
  for (const PageHistory::Step& step : steps)
    if (!step.operation && step.joinedPage == 0) bytes += step.picture.Bytes();
  return bytes;
}

} // namespace

void PageHistory::RecordOperation(Operation operation) {
  redo_.clear();
  undo_.push_back({operation, {}});
  Trim();
}

void PageHistory::RecordReplaced(page::PagePicture before) {
  redo_.clear();
  undo_.push_back({std::nullopt, std::move(before)});
  Trim();
}

void PageHistory::RecordJoined(std::uint64_t joinedPage) {
  redo_.clear();
  undo_.push_back({std::nullopt, {}, joinedPage});
  Trim();
}

std::optional<PageHistory::Step> PageHistory::Undo(const page::PagePicture& current) {
  if (undo_.empty()) return std::nullopt;
  Step step = std::move(undo_.back());
  undo_.pop_back();
  if (step.operation) {
    redo_.push_back({*step.operation, {}});
    return Step{Opposite(*step.operation), {}};
  }
  if (step.joinedPage != 0) {
    // The document keeps both sides of a join: the step is the same either way.
    redo_.push_back(step);
    return step;
  }
  redo_.push_back({std::nullopt, current});
  Trim();
  return step;
}

std::optional<PageHistory::Step> PageHistory::Redo(const page::PagePicture& current) {
  if (redo_.empty()) return std::nullopt;
  Step step = std::move(redo_.back());
  redo_.pop_back();
  if (step.operation || step.joinedPage != 0) {
    undo_.push_back(step);
    return step;
  }
  undo_.push_back({std::nullopt, current});
  Trim();
  return step;
}

void PageHistory::Clear() {
  undo_.clear();
  redo_.clear();
}

std::size_t PageHistory::KeptBytes() const { return BytesOf(undo_) + BytesOf(redo_); }

void PageHistory::Trim() {
  // The oldest undo steps go first: the recent past is what a user takes back.
  while (undo_.size() > kMaxSteps) undo_.pop_front();
  while (redo_.size() > kMaxSteps) redo_.pop_front();
  while (KeptBytes() > kMaxBytes && !undo_.empty()) undo_.pop_front();
  while (KeptBytes() > kMaxBytes && !redo_.empty()) redo_.pop_front();
}

} // namespace tessavo
