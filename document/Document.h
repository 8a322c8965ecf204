// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/DocumentIndex.h"
#include "document/PageKey.h"
#include "document/PageSource.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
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
// A page may be given as the way to make its content (an encoder) rather than the content: with
// writing in the background, encoding and writing happen on a writer thread of the document's
// own, one page after another in the order given (a newer state of a page replacing an older one
// still waiting), and the index follows each page written. Until a page is written, whoever reads
// it gets its content from memory (encoded on the spot when the writer has not come to it yet).
//
// The folder is this document's alone while it lives (an advisory lock); a second document on
// the same folder keeps its pages in memory. Used from one thread (the writer aside); the page
// sources it gives may be read on any.
class Document {
public:
  // Makes a page's content, on whichever thread comes to it first; an empty result is a page
  // that could not be encoded.
  using Encoder = std::function<std::string()>;
  enum class Writing {
    Inline,       // each page written before the call that gives it returns
    InBackground, // on the document's writer thread
  };

  // Works in `folder`, made private when missing. Pages an earlier session left there wait for
  // RestoreLeftOver() or DiscardLeftOver() and are not touched before.
  explicit Document(std::string folder, Writing writing = Writing::Inline);
  // Finishes the writes under way, then leaves the files as they are, as a crash would: only
  // Clear() ends a document on disk.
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
  void Add(Encoder encode);
  // Gives the current page new content: its revision grows by one. Nothing in an empty document.
  void Replace(std::string content);
  void Replace(Encoder encode);
  // Waits until every page given so far is written (or found unwritable) and the index with it.
  void Flush() const;
  // Called on the writer thread after each page it wrote or failed to write (not with Inline
  // writing): the owner may look at TakeStorageFault() on its own thread.
  void SetWritten(std::function<void()> written);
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
    // The content being written in the background, until it is (or could not be).
    std::shared_ptr<PendingContent> pending;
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

  struct Job {
    PageKey key;
    std::shared_ptr<PendingContent> content; // null: the index alone
  };

  void Open();
  // A new page after the current one, made current; under the lock.
  Entry& InsertAfterCurrent();
  void Queue(Entry& entry, Encoder encode);
  void WriteInBackground();
  void WritePageInBackground(const Job& job);
  void WriteIndexInBackground();
  Entry* Find(std::uint64_t id);
  void Store(Entry& entry, std::string content);
  bool WriteFile(Entry& entry, const std::string& content);
  // Writes the index now (Inline) or has the writer write it after what it was given before.
  void WriteIndex();
  std::optional<std::string> IndexText() const; // nothing: no index at all
  int PutIndex(const std::optional<std::string>& text) const;
  void FinishIndex(int failure, const std::vector<PageKey>& obsolete);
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

  // Guards the entries' files and bytes, the faults and the folder against the writer thread.
  mutable std::recursive_mutex mutex_;
  Writing writing_;
  mutable std::mutex queueMutex_;
  mutable std::condition_variable queueChanged_;
  std::deque<Job> queue_;
  bool busy_ = false; // the writer is at a job taken from the queue
  bool stop_ = false;
  std::function<void()> written_;
  std::thread writer_;
};

} // namespace tessavo::document
