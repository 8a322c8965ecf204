// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/Document.h"

#include "base/FileTarget.h"
#include "base/Trace.h"
#include "document/WorkFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessavo::document {
namespace {

constexpr const char* kIndexName = "index";
// An index lists a few numbers per page: this is room for far more pages than anyone scans.
constexpr std::size_t kMaxIndexBytes = 4 * 1024 * 1024;

// The names in `folder`, without "." and "..".
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// The size of a plain file (not a link), or nothing.
std::optional<std::uint64_t> SizeOfFile(const std::string& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(found.st_size);
}

int WriteWhole(const std::string& path, const std::string& content) {
  files::AtomicFile file;
  // The name is replaced whatever stands there: a link planted in the folder is not followed.
  int failure = file.Open(path, {.suffix = {}, .mode = 0600, .replaceName = true});
  if (failure == 0) failure = file.Write(content);
  if (failure == 0) failure = file.Commit();
  return failure;
}

} // namespace

Document::Document(std::string folder, Writing writing)
    : folder_(std::move(folder)), writing_(writing) {
  Open();
  if (writing_ == Writing::InBackground) writer_ = std::thread([this] { WriteInBackground(); });
}

Document::~Document() {
  if (writer_.joinable()) {
    {
      const std::lock_guard lock(queueMutex_);
      stop_ = true;
    }
    queueChanged_.notify_all();
    writer_.join(); // after the pages still waiting: each one given is kept
  }
  // An empty folder is no trace of a session worth keeping.
  if (lock_ >= 0 && pages_.empty() && removed_.empty() && joins_.empty() && leftOver_.pages.empty())
    ::rmdir(folder_.c_str());
  if (lock_ >= 0) ::close(lock_);
}

void Document::Open() {
  if (const int failure = MakePrivateFolder(folder_); failure != 0) {
    TraceF("document: the work folder %s cannot be used (%s)\n", folder_.c_str(),
           std::strerror(failure));
    Fault(failure);
    return;
  }
  // Locked as a folder, so that no lock file of its own is left behind.
  lock_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    const int failure = lock_ < 0 ? errno : EBUSY;
    TraceF("document: the work folder %s is in use by another Tessavo\n", folder_.c_str());
    if (lock_ >= 0) ::close(lock_);
    lock_ = -1;
    Fault(failure);
    return;
  }

  std::optional<DocumentIndex> index;
  if (const auto text = files::ReadSmallFile(folder_ + '/' + kIndexName, kMaxIndexBytes)) {
    index = ParseIndex(*text);
    if (!index) TraceF("document: the index in %s is damaged\n", folder_.c_str());
  }

  // Each page file there: a page id with the revisions found of it and their sizes.
  std::map<std::uint64_t, std::map<std::uint32_t, std::uint64_t>> found;
  for (const std::string& name : NamesIn(folder_)) {
    // A file a killed write left half made under its temporary name.
    if (name.starts_with(".page-") || name.starts_with(".index.")) {
      ::unlink((folder_ + '/' + name).c_str());
      continue;
    }
    const std::optional<PageKey> key = PageOfFileName(name);
    if (!key) continue;
    if (const auto size = SizeOfFile(folder_ + '/' + name); size && *size > 0) {
      found[key->id][key->revision] = *size;
      nextId_ = std::max(nextId_, key->id + 1);
    }
  }

  std::set<std::uint64_t> listed;
  if (index) {
    for (std::size_t i = 0; i < index->pages.size(); ++i) {
      const IndexedPage& page = index->pages[i];
      listed.insert(page.key.id);
      const auto revisions = found.find(page.key.id);
      if (revisions == found.end() || !revisions->second.contains(page.key.revision) ||
          revisions->second.at(page.key.revision) != page.bytes) {
        TraceF("document: page %s of the last session is missing or damaged\n",
               PageFileName(page.key).c_str());
        continue;
      }
      // The page shown last, or the nearest before it that survived.
      if (i <= index->current) leftOver_.current = leftOver_.pages.size();
      leftOver_.pages.push_back(page);
    }
    for (const IndexedPage& page : index->removed) listed.insert(page.key.id);
  }
  // A page written just before a crash that left no time to write the index, or any page of a
  // damaged index: given back after the listed ones, newest revision, in the order they came.
  for (const auto& [id, revisions] : found) {
    if (listed.contains(id)) continue;
    const auto& [revision, bytes] = *revisions.rbegin();
    leftOver_.pages.push_back({{id, revision}, bytes});
  }
}

void Document::RestoreLeftOver() {
  const std::lock_guard guard(mutex_);
  if (!pages_.empty() || leftOver_.pages.empty()) return;
  for (const IndexedPage& page : leftOver_.pages)
    pages_.push_back({page.key, nullptr, page, nullptr, {}});
  current_ = leftOver_.current;
  leftOver_ = {};
  WriteIndex();
  DiscardLeftOver(); // whatever else the folder holds: stale revisions, removed pages
}

void Document::DiscardLeftOver() {
  const std::lock_guard guard(mutex_);
  leftOver_ = {};
  if (lock_ < 0) return;
  std::set<PageKey> ours;
  for (const Entry& entry : pages_)
    if (entry.file) ours.insert(entry.file->key);
  for (const RemovedEntry& removed : removed_)
    if (removed.entry.file) ours.insert(removed.entry.file->key);
  for (const Join& join : joins_)
    for (const Entry& entry : join.kept)
      if (entry.file) ours.insert(entry.file->key);
  for (const std::string& name : NamesIn(folder_)) {
    const std::optional<PageKey> key = PageOfFileName(name);
    if (key && !ours.contains(*key)) ::unlink((folder_ + '/' + name).c_str());
  }
  WriteIndex();
}

void Document::Add(std::string content) {
  const std::lock_guard guard(mutex_);
  Store(InsertAfterCurrent(), std::move(content));
}

void Document::Add(Encoder encode) {
  if (writing_ == Writing::Inline) return Add(encode());
  const std::lock_guard guard(mutex_);
  Queue(InsertAfterCurrent(), std::move(encode));
}

Document::Entry& Document::InsertAfterCurrent() {
  const std::size_t at = pages_.empty() ? 0 : current_ + 1;
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(at),
                Entry{{nextId_++, 0}, nullptr, {}, {}, {}});
  current_ = at;
  return pages_[at];
}

void Document::Replace(std::string content) {
  const std::lock_guard guard(mutex_);
  if (pages_.empty()) return;
  Entry& entry = pages_[current_];
  ++entry.key.revision;
  entry.pending.reset();
  Store(entry, std::move(content));
}

void Document::Replace(Encoder encode) {
  if (writing_ == Writing::Inline) return Replace(encode());
  const std::lock_guard guard(mutex_);
  if (pages_.empty()) return;
  Entry& entry = pages_[current_];
  ++entry.key.revision;
  Queue(entry, std::move(encode));
}

void Document::Queue(Entry& entry, Encoder encode) {
  entry.pending = std::make_shared<PendingContent>(std::move(encode));
  entry.held.reset(); // an older state that could not be written: the new one replaces it
  {
    const std::lock_guard lock(queueMutex_);
    // An older state of the page still waiting is never written: only the newest matters.
    std::erase_if(queue_, [&](const Job& job) { return job.key.id == entry.key.id; });
    queue_.push_back({entry.key, entry.pending});
  }
  queueChanged_.notify_all(); // the index follows once the page is written
}

void Document::WriteInBackground() {
  std::unique_lock lock(queueMutex_);
  for (;;) {
    queueChanged_.wait(lock, [&] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    if (job.content) WritePageInBackground(job);
    WriteIndexInBackground();
    lock.lock();
    busy_ = false;
    // Under the lock, so that an owner who stops listening is never called after.
    if (written_) written_();
    queueChanged_.notify_all();
  }
}

// The encoding and the writing (which waits for the disk) hold nothing the owner's thread waits
// for: only the bookkeeping before and after does.
void Document::WritePageInBackground(const Job& job) {
  const std::shared_ptr<const std::string> bytes = job.content->Bytes();
  const auto waiting = [&](Entry* entry) { return entry && entry->pending == job.content; };
  {
    const std::lock_guard guard(mutex_);
    Entry* entry = Find(job.key.id);
    // A page replaced meanwhile: its newer state has a job of its own.
    if (!waiting(entry)) return;
    if (bytes->empty()) {
      TraceF("document: page %s could not be encoded\n", PageFileName(job.key).c_str());
      Fault(ENOMEM);
      entry->pending.reset();
      entry->held = bytes;
      return;
    }
    if (lock_ < 0) {
      Fault(fault_ != 0 ? fault_ : EACCES);
      entry->pending.reset();
      entry->held = bytes;
      return;
    }
    // Pages that could not be written before go first: there may be room again.
    for (Entry& other : pages_)
      if (&other != entry && other.held && !WriteFile(other, *other.held)) break;
  }
  const int failure = WriteWhole(folder_ + '/' + PageFileName(job.key), *bytes);
  const std::lock_guard guard(mutex_);
  Entry* entry = Find(job.key.id);
  if (failure != 0) {
    TraceF("document: page %s not written (%s), kept in memory\n", PageFileName(job.key).c_str(),
           std::strerror(failure));
    Fault(failure);
    if (waiting(entry)) {
      entry->pending.reset();
      entry->held = bytes;
    } else {
      RemoveFile(job.key); // whatever the failed write left
    }
    return;
  }
  if (!entry || (entry->file && entry->file->key.revision >= job.key.revision)) {
    obsolete_.push_back(job.key); // a page cleared meanwhile
    return;
  }
  // The file of the older revision goes once an index no longer names it; a newer state still
  // waiting reads from memory until its own file is written.
  if (entry->file) obsolete_.push_back(entry->file->key);
  entry->file = IndexedPage{job.key, bytes->size()};
  if (waiting(entry)) entry->pending.reset();
}

void Document::WriteIndexInBackground() {
  std::optional<std::string> text;
  std::vector<PageKey> obsolete;
  {
    const std::lock_guard guard(mutex_);
    if (lock_ < 0) return;
    text = IndexText();
    obsolete.swap(obsolete_);
  }
  const int failure = PutIndex(text);
  const std::lock_guard guard(mutex_);
  FinishIndex(failure, obsolete);
}

Document::Entry* Document::Find(std::uint64_t id) {
  for (Entry& entry : pages_)
    if (entry.key.id == id) return &entry;
  for (RemovedEntry& removed : removed_)
    if (removed.entry.key.id == id) return &removed.entry;
  for (Join& join : joins_)
    for (Entry& entry : join.kept)
      if (entry.key.id == id) return &entry;
  return nullptr;
}

void Document::Flush() const {
  std::unique_lock lock(queueMutex_);
  queueChanged_.wait(lock, [&] { return queue_.empty() && !busy_; });
}

void Document::SetWritten(std::function<void()> written) {
  const std::lock_guard lock(queueMutex_);
  written_ = std::move(written);
}

void Document::Store(Entry& entry, std::string content) {
  // Pages that could not be written before go first: there may be room again.
  for (Entry& other : pages_)
    if (&other != &entry && other.held && !WriteFile(other, *other.held)) break;
  if (WriteFile(entry, content)) {
    entry.held.reset();
  } else {
    entry.held = std::make_shared<const std::string>(std::move(content));
  }
  WriteIndex();
}

bool Document::WriteFile(Entry& entry, const std::string& content) {
  if (lock_ < 0) {
    Fault(fault_ != 0 ? fault_ : EACCES);
    return false;
  }
  if (const int failure = WriteWhole(folder_ + '/' + PageFileName(entry.key), content);
      failure != 0) {
    TraceF("document: page %s not written (%s), kept in memory\n",
           PageFileName(entry.key).c_str(), std::strerror(failure));
    Fault(failure);
    return false;
  }
  // The file of the older revision goes once an index no longer names it.
  if (entry.file && entry.file->key != entry.key) obsolete_.push_back(entry.file->key);
  entry.file = IndexedPage{entry.key, content.size()};
  entry.held.reset();
  return true;
}

void Document::WriteIndex() {
  if (lock_ < 0) return;
  if (writing_ == Writing::InBackground && writer_.joinable()) {
    // After the pages given before: the writer writes it in its turn.
    {
      const std::lock_guard lock(queueMutex_);
      if (queue_.empty() || queue_.back().content) queue_.push_back({});
    }
    queueChanged_.notify_all();
    return;
  }
  std::vector<PageKey> obsolete;
  obsolete.swap(obsolete_);
  FinishIndex(PutIndex(IndexText()), obsolete);
}

std::optional<std::string> Document::IndexText() const {
  // A document that ended leaves no index: the next start finds nothing to give back.
  if (pages_.empty() && removed_.empty() && joins_.empty()) return std::nullopt;
  DocumentIndex index;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      if (!pages_[i].file) continue;
      if (i <= current_) index.current = index.pages.size();
      index.pages.push_back(*pages_[i].file);
    }
    if (!index.pages.empty() && index.current >= index.pages.size()) index.current = 0;
    for (const RemovedEntry& removed : removed_)
      if (removed.entry.file) index.removed.push_back(*removed.entry.file);
    for (const Join& join : joins_)
      for (const Entry& entry : join.kept)
        if (entry.file) index.removed.push_back(*entry.file);
  return FormatIndex(index);
}

int Document::PutIndex(const std::optional<std::string>& text) const {
  const std::string path = folder_ + '/' + kIndexName;
  if (!text) {
    ::unlink(path.c_str());
    return 0;
  }
  const int failure = WriteWhole(path, *text);
  if (failure != 0)
    TraceF("document: the index in %s not written (%s)\n", folder_.c_str(), std::strerror(failure));
  return failure;
}

void Document::FinishIndex(int failure, const std::vector<PageKey>& obsolete) {
  if (failure != 0) {
    Fault(failure);
    // Named still by the index on disk: they go after the next one.
    obsolete_.insert(obsolete_.end(), obsolete.begin(), obsolete.end());
    return;
  }
  for (const PageKey& key : obsolete) RemoveFile(key);
  if (PagesInMemory() == 0) {
    fault_ = 0;
    told_ = false;
  }
}

void Document::RemoveFile(const PageKey& key) {
  ::unlink((folder_ + '/' + PageFileName(key)).c_str());
}

void Document::Fault(int error) {
  if (fault_ == 0) told_ = false;
  fault_ = error;
}

int Document::TakeStorageFault() {
  const std::lock_guard guard(mutex_);
  if (fault_ == 0 || told_) return 0;
  told_ = true;
  return fault_;
}

std::size_t Document::PagesInMemory() const {
  const std::lock_guard guard(mutex_);
  return static_cast<std::size_t>(
      std::count_if(pages_.begin(), pages_.end(), [](const Entry& e) { return e.held != nullptr; }));
}

std::optional<std::string> Document::Content(std::size_t index) const {
  return Source(index).Read();
}

PageSource Document::Source(std::size_t index) const {
  const std::lock_guard guard(mutex_);
  if (index >= pages_.size()) return {};
  return SourceOf(pages_[index]);
}

PageSource Document::SourceOf(const Entry& entry) const {
  PageSource source;
  if (entry.pending) {
    source.pending_ = entry.pending;
  } else if (entry.held) {
    source.held_ = entry.held;
  } else if (entry.file) {
    source.path_ = folder_ + '/' + PageFileName(entry.file->key);
    source.bytes_ = entry.file->bytes;
  }
  return source;
}

std::size_t Document::UnsavedPages() const {
  return static_cast<std::size_t>(std::count_if(pages_.begin(), pages_.end(), [](const Entry& e) {
    return e.savedRevision != e.key.revision;
  }));
}

bool Document::Saved(std::size_t index) const {
  const Entry& entry = pages_.at(index);
  return entry.savedRevision == entry.key.revision;
}

void Document::MarkSaved() {
  for (Entry& entry : pages_) entry.savedRevision = entry.key.revision;
}

void Document::MarkSaved(const PageKey& key) {
  for (Entry& entry : pages_)
    if (entry.key.id == key.id) entry.savedRevision = key.revision;
  // A page removed while it was being saved comes back saved.
  for (RemovedEntry& removed : removed_)
    if (removed.entry.key.id == key.id) removed.entry.savedRevision = key.revision;
}

void Document::SetCurrent(std::size_t index) {
  const std::lock_guard guard(mutex_);
  if (index >= pages_.size() || index == current_) return;
  current_ = index;
  WriteIndex();
}

void Document::Move(std::size_t from, std::size_t to) {
  const std::lock_guard guard(mutex_);
  if (from >= pages_.size() || to >= pages_.size() || from == to) return;
  const PageKey shown = pages_[current_].key;
  Entry moving = std::move(pages_[from]);
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(from));
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].key == shown) current_ = i;
  WriteIndex();
}

void Document::Remove(std::size_t index) {
  const std::lock_guard guard(mutex_);
  if (index >= pages_.size()) return;
  const PageKey shown = pages_[current_].key;
  removed_.push_back({index, std::move(pages_[index])});
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
  if (pages_.empty()) {
    current_ = 0;
  } else if (removed_.back().entry.key == shown) {
    current_ = std::min(index, pages_.size() - 1);
  } else if (index < current_) {
    --current_;
  }
  WriteIndex();
}

bool Document::UndoRemove() {
  const std::lock_guard guard(mutex_);
  if (removed_.empty()) return false;
  RemovedEntry removed = std::move(removed_.back());
  removed_.pop_back();
  const std::size_t at = std::min(removed.position, pages_.size());
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(at), std::move(removed.entry));
  current_ = at;
  WriteIndex();
  return true;
}

std::optional<std::size_t> Document::PositionOf(std::uint64_t id) const {
  for (std::size_t i = 0; i < pages_.size(); ++i)
    if (pages_[i].key.id == id) return i;
  return std::nullopt;
}

Document::Join* Document::JoinOf(std::uint64_t joined) {
  for (Join& join : joins_)
    if (join.joined == joined) return &join;
  return nullptr;
}

std::uint64_t Document::JoinPages(std::size_t first, std::string content) {
  const std::lock_guard guard(mutex_);
  if (first + 1 >= pages_.size()) return 0;
  Join join;
  join.parts[0] = pages_[first].key.id;
  join.parts[1] = pages_[first + 1].key.id;
  join.secondWasCurrent = current_ == first + 1;
  const auto at = pages_.begin() + static_cast<std::ptrdiff_t>(first);
  join.kept.assign(std::make_move_iterator(at), std::make_move_iterator(at + 2));
  pages_.erase(at, at + 2);
  join.joined = nextId_++;
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(first),
                Entry{{join.joined, 0}, nullptr, {}, {}, {}});
  current_ = first;
  joins_.push_back(std::move(join));
  Store(pages_[first], std::move(content));
  return joins_.back().joined;
}

std::optional<std::size_t> Document::SplitJoined(std::uint64_t id) {
  const std::lock_guard guard(mutex_);
  Join* join = JoinOf(id);
  const std::optional<std::size_t> at = PositionOf(id);
  if (!join || !at || join->kept.size() != 2) return std::nullopt;
  std::vector<Entry> parts = std::move(join->kept);
  join->kept.clear();
  join->kept.push_back(std::move(pages_[*at]));
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(*at));
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(*at),
                std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
  current_ = *at + (join->secondWasCurrent ? 1 : 0);
  WriteIndex();
  return at;
}

std::optional<std::size_t> Document::JoinAgain(std::uint64_t id) {
  const std::lock_guard guard(mutex_);
  Join* join = JoinOf(id);
  if (!join || join->kept.size() != 1) return std::nullopt;
  const std::optional<std::size_t> at = PositionOf(join->parts[0]);
  if (!at || *at + 1 >= pages_.size() || pages_[*at + 1].key.id != join->parts[1])
    return std::nullopt;
  Entry joined = std::move(join->kept.front());
  join->kept.clear();
  const auto from = pages_.begin() + static_cast<std::ptrdiff_t>(*at);
  join->kept.assign(std::make_move_iterator(from), std::make_move_iterator(from + 2));
  pages_.erase(from, from + 2);
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(*at), std::move(joined));
  current_ = *at;
  WriteIndex();
  return at;
}

void Document::ForgetJoins() {
  const std::lock_guard guard(mutex_);
  if (joins_.empty()) return;
  for (const Join& join : joins_)
    for (const Entry& entry : join.kept)
      if (entry.file) obsolete_.push_back(entry.file->key);
  joins_.clear();
  // The index stops naming the files first; they go with it.
  WriteIndex();
}

void Document::Clear() {
  {
    // What still waits is not written; the page under way is let finish.
    std::unique_lock lock(queueMutex_);
    queue_.clear();
    queueChanged_.wait(lock, [&] { return !busy_; });
  }
  const std::lock_guard guard(mutex_);
  for (const Entry& entry : pages_)
    if (entry.file) RemoveFile(entry.file->key);
  for (const RemovedEntry& removed : removed_)
    if (removed.entry.file) RemoveFile(removed.entry.file->key);
  for (const Join& join : joins_)
    for (const Entry& entry : join.kept)
      if (entry.file) RemoveFile(entry.file->key);
  joins_.clear();
  pages_.clear();
  removed_.clear();
  current_ = 0;
  fault_ = 0;
  told_ = false;
  WriteIndex(); // removes the index and the files of older revisions
}

} // namespace tessavo::document
