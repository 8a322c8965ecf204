// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/RecognitionCache.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace tessavo {

unsigned DefaultRecognitionJobs() {
  constexpr unsigned kMaxJobs = 32;
  return std::clamp(std::thread::hardware_concurrency(), 1U, kMaxJobs);
}

RecognitionCache::RecognitionCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

std::optional<RecognisedPage> RecognitionCache::Find(const RecognitionKey& key) {
  const std::lock_guard lock(mutex_);
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&key](const Entry& entry) { return entry.key == key; });
  if (found == entries_.end()) return std::nullopt;
  entries_.splice(entries_.begin(), entries_, found);
  return entries_.front().result;
}

bool RecognitionCache::Store(const RecognitionKey& key, RecognisedPage result) {
  const std::lock_guard lock(mutex_);
  // A page's older result can never be asked for again: its revision only rises.
  if (std::any_of(entries_.begin(), entries_.end(), [&key](const Entry& entry) {
        return entry.key.page == key.page && entry.key.revision > key.revision;
      }))
    return false;
  entries_.remove_if([&key](const Entry& entry) { return entry.key.page == key.page; });
  entries_.push_front({key, std::move(result)});
  while (entries_.size() > capacity_) entries_.pop_back();
  return true;
}

bool RecognitionCache::Contains(const RecognitionKey& key) const {
  const std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&key](const Entry& entry) { return entry.key == key; });
}

void RecognitionCache::Forget(std::uint64_t page) {
  const std::lock_guard lock(mutex_);
  entries_.remove_if([page](const Entry& entry) { return entry.key.page == page; });
}

void RecognitionCache::Clear() {
  const std::lock_guard lock(mutex_);
  entries_.clear();
}

std::size_t RecognitionCache::Size() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

} // namespace tessavo
