// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/COCREngine.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <vector>

namespace tessavo {

// How many pages are recognised at once when nothing else says: one per core, at most 32.
unsigned DefaultRecognitionJobs();

// Which recognition a result answers: a page (its identity within the document), the revision of
// its picture (raised by every change of it) and the recognition languages in their order.
struct RecognitionKey {
  std::uint64_t page = 0;
  std::uint64_t revision = 0;
  std::vector<std::int32_t> languages;
  friend bool operator==(const RecognitionKey&, const RecognitionKey&) = default;
};

// Results of recognitions kept for reuse, so that several outputs of one page recognise it once.
// Holds at most `capacity` results, the least recently used going first; a page holds one result
// at a time (a newer revision or other languages replace it). Safe to use from several threads.
class RecognitionCache {
public:
  explicit RecognitionCache(std::size_t capacity);

  // The result kept for `key`, now the most recently used; none when there is none.
  std::optional<RecognisedPage> Find(const RecognitionKey& key);
  // Keeps `result` for `key`, replacing what the same page held; a result of an older revision
  // than the page holds already (one that finished after the page changed) is dropped. False
  // when it was dropped.
  bool Store(const RecognitionKey& key, RecognisedPage result);
  // A result for `key` is kept (it stays where it is among the recently used).
  bool Contains(const RecognitionKey& key) const;
  // Forgets what `page` held (the page is gone, or changed in a way its revision does not tell).
  void Forget(std::uint64_t page);
  // Forgets every result.
  void Clear();
  std::size_t Size() const;

private:
  struct Entry {
    RecognitionKey key;
    RecognisedPage result;
  };
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::list<Entry> entries_; // most recently used first
};

} // namespace tessavo
