// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/DocumentIndex.h"
#include "document/PageKey.h"
#include "document/PageSource.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessavo::document {

// The pages in hand, in their order, kept safe in a work folder until the user saves or
// discards them. A page's content is bytes (an encoded picture, lossless) that the document
// neither reads nor changes: each page is written to its own file as soon as it is added or
// edited, and the index of the order is replaced atomically after every change, so that a crash
// at any moment leaves a document a later start can give back. Only pages that could not be
// written (a full disk, a folder that cannot be used) are held in memory; every other page is
// read back from its file when asked for.
//
// The folder is this document's alone while it lives (an advisory lock); a second document on
// the same folder keeps its pages in memory. Not thread-safe.
class Document {
public:
  // Works in `folder`, made private when missing. Pages an earlier session left there wait for
  // RestoreLeftOver() or DiscardLeftOver() and are not touched before.
  explicit Document(std::string folder);
  // Leaves the files as they are, as a crash would: only Clear() ends a document on disk.
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // How many pages an earlier session left that can be given back.
  std::size_t LeftOverPages() const { return leftOver_.pages.size(); }
  // Makes the pages left over this document's, in their order, with the current page they had.
  // Only while this document has no pages of its own; none of them counts as saved.
  void RestoreLeftOver();
  // Removes the files of the pages left over.
  void DiscardLeftOver();

  std::size_t Count() const { return pages_.size(); }
  bool Empty() const { return pages_.empty(); }
  // The page shown and edited; 0 in an empty document.
  std::size_t Current() const { return current_; }
  // The page at `index` (below Count()) and its revision.
  PageKey Key(std::size_t index) const { return pages_.at(index).key; }

  // Inserts a page after the current one (first in an empty document) and makes it current.
  void Add(std::string content);
  // Gives the current page new content: its revision grows by one. Nothing in an empty document.
  void Replace(std::string content);
  // The content of the page at `index`; nothing when its file cannot be read back whole.
  std::optional<std::string> Content(std::size_t index) const;
  // Where the page at `index`, in its present state, can be read later from any thread (see
  // PageSource); a source of nothing for an index beyond the end.
  PageSource Source(std::size_t index) const;
  // Shows another page; an index beyond the end is ignored.
  void SetCurrent(std::size_t index);
  // Moves the page at `from` to stand at `to` (both below Count()); the current page stays the
  // same page wherever it goes.
  void Move(std::size_t from, std::size_t to);
  // Takes out the page at `index`; it can be brought back by UndoRemove() until Clear(). The page
  // after it becomes current (the one before it when it was the last).
  void Remove(std::size_t index);
  // Puts the page removed last back where it stood and makes it current; false when none is left.
  bool UndoRemove();
  bool CanUndoRemove() const { return !removed_.empty(); }

  // Puts `content` in place of the pages at `first` and `first + 1` as one new page and makes it
  // current. The two pages leave the document but stay kept, their files too, for SplitJoined()
  // until ForgetJoins() or Clear(). The new page's id; 0 (nothing done) when `first + 1` is no
  // page.
  std::uint64_t JoinPages(std::size_t first, std::string content);
  // Puts back the two pages that the page `id` was joined from, where it stands, as they were
  // (same keys, same files), and makes current the one that was current when they were joined.
  // The joined page is kept for JoinAgain(). The position of the first of them; nothing when
  // `id` is no joined page of the document.
  std::optional<std::size_t> SplitJoined(std::uint64_t id);
  // Takes the two pages SplitJoined() gave back out again and puts the joined page `id` kept
  // since in their place, current. Its position; nothing unless they stand side by side, in
  // their order.
  std::optional<std::size_t> JoinAgain(std::uint64_t id);
  // The pages kept for joins to be split or made again go, files and all.
  void ForgetJoins();

  // Saving is kept page by page: a page is saved once its present revision was written out
  // somewhere, and unsaved again when it changes. Moving or removing pages leaves every page as
  // it was; a removed page brought back is as saved as it was.
  // Whether a page of the document is not saved.
  bool Unsaved() const { return UnsavedPages() > 0; }
  std::size_t UnsavedPages() const;
  // Whether the page at `index` (below Count()) is saved.
  bool Saved(std::size_t index) const;
  // Every page is saved as it is now.
  void MarkSaved();
  // The page `key` names was saved in that revision (a page that has moved on since stays
  // unsaved; a page that is gone is ignored).
  void MarkSaved(const PageKey& key);

  // Ends the document: every page (removed ones too) and the index leave the folder and memory.
  void Clear();

  // The errno value of a failure to keep a page on disk, once: a failure that the user has not
  // been told about yet. 0 when all went well, or when this streak of failures was taken already;
  // a later failure after pages could be written again is told again.
  int TakeStorageFault();
  // How many pages are only in memory now.
  std::size_t PagesInMemory() const;

  const std::string& Folder() const { return folder_; }

private:
  struct Entry {
    PageKey key;
    std::optional<IndexedPage> file;  // the file on disk; may hold an older revision
    // The content while the file is missing or stale; shared with the sources taken of it.
    std::shared_ptr<const std::string> held;
    std::optional<std::uint32_t> savedRevision; // the revision last saved; none: never
  };
  struct RemovedEntry {
    std::size_t position;
    Entry entry;
  };
  // A join: the joined page's id and its parts' ids; the side that is not in the document now
  // is kept here (the parts while joined, the joined page while split).
  struct Join {
    std::uint64_t joined = 0;
    std::uint64_t parts[2] = {0, 0};
    bool secondWasCurrent = false;
    std::vector<Entry> kept;
  };

  void Open();
  void Store(Entry& entry, std::string content);
  bool WriteFile(Entry& entry, const std::string& content);
  void WriteIndex();
  void RemoveFile(const PageKey& key);
  void Fault(int error);
  PageSource SourceOf(const Entry& entry) const;
  std::optional<std::size_t> PositionOf(std::uint64_t id) const;
  Join* JoinOf(std::uint64_t joined);

  std::string folder_;
  int lock_ = -1; // the advisory lock on the folder; -1 when the folder cannot be used
  DocumentIndex leftOver_;
  std::vector<Entry> pages_;
  std::vector<RemovedEntry> removed_;
  std::vector<Join> joins_;
  std::vector<PageKey> obsolete_; // files of older revisions, removed after the next index
  std::size_t current_ = 0;
  std::uint64_t nextId_ = 1;
  int fault_ = 0;
  bool told_ = false;
};

} // namespace tessavo::document
