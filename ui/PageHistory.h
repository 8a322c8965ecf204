// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/PagePicture.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace tessavo {

// The steps the page went through, to take them back and do them again. A quarter turn, a flip
// or a mirror is kept as the operation alone (it is undone exactly by its opposite); a change
// that cannot be reversed (a trim, a page opened or scanned) keeps the picture it replaced. Memory
// stays bounded: at most kMaxSteps steps each way, and the pictures kept together at most
// kMaxBytes; the oldest steps go first.
class PageHistory {
public:
  enum class Operation { RotateRight, RotateLeft, Flip, Mirror };

  static constexpr std::size_t kMaxSteps = 20;
  static constexpr std::size_t kMaxBytes = std::size_t{320} << 20;

  // What going back or forth does to the page: apply `operation`, part the joined page
  // `joinedPage` of the document into its two pages (back) or join them again (forth), or else
  // put `picture` back (perhaps no page).
  struct Step {
    std::optional<Operation> operation;
    page::PagePicture picture;
    std::uint64_t joinedPage = 0;
  };

  // The page is about to undergo `operation`; the steps undone so far can no longer be redone.
  void RecordOperation(Operation operation);
  // The page `before` is about to be replaced (trimmed, another opened, a scan begun).
  void RecordReplaced(page::PagePicture before);
  // Two pages of the document were joined into the page `joinedPage`, shown now.
  void RecordJoined(std::uint64_t joinedPage);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // Takes the last step back: what to do to the page, which is `current` now. None when there
  // is nothing to undo.
  std::optional<Step> Undo(const page::PagePicture& current);
  // Does the last step undone again. None when there is nothing to redo.
  std::optional<Step> Redo(const page::PagePicture& current);

  void Clear();
  std::size_t UndoSteps() const { return undo_.size(); }
  // Bytes of the pictures kept, both ways.
  std::size_t KeptBytes() const;

private:
  void Trim();

  std::deque<Step> undo_; // oldest first
  std::deque<Step> redo_; // oldest first; the next to redo last
};

} // namespace tessavo
