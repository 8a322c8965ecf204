// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/internal/RecognizerPool.h"

#include "base/Trace.h"
#include "ocr/engine/CKOVAError.h"

#include <algorithm>
#include <mutex>

namespace KOVA::internal {
namespace {

// Folder "/m", mode 1 and models deu, eng give "/m|1|deu+eng+". The order of the models counts:
// eng, deu is another key.
std::string KeyOf(const std::filesystem::path& folder, const std::vector<std::string>& models,
                  tesseract::OcrEngineMode mode) {
  std::string key = folder.string() + '|' + std::to_string(static_cast<int>(mode)) + '|';
  for (const std::string& model : models) key += model + '+';
  return key;
}

std::string JoinModels(const std::vector<std::string>& models) {
  std::string joined;
  for (const std::string& model : models) joined += (joined.empty() ? "" : "+") + model;
  return joined;
}

} // namespace

RecognizerLease::RecognizerLease(RecognizerPool& pool, std::string key,
                                 std::unique_ptr<tesseract::TessBaseAPI> api)
    : pool_(pool), key_(std::move(key)), api_(std::move(api)) {}

RecognizerLease::~RecognizerLease() {
  pool_.Return(*this);
}

tesseract::TessBaseAPI* RecognizerLease::Use() {
  std::lock_guard lock(pool_.mutex_);
  // A count of 0 means the lease was already in use or lost its recogniser, so the loan is not
  // counted a second time.
  if (pool_.parked_.remove(this) != 0) pool_.InUse(key_, +1);
  return api_.get();
}

void RecognizerLease::Park() {
  pool_.Parked(*this);
}

RecognizerPool& RecognizerPool::Instance() {
  // Never destroyed: pages held by static objects may hand recognisers back during exit.
  static RecognizerPool* pool = new RecognizerPool;
  return *pool;
}

std::shared_ptr<RecognizerLease> RecognizerPool::Acquire(const std::filesystem::path& folder,
                                                         const std::vector<std::string>& models,
                                                         tesseract::OcrEngineMode mode) {
  std::string key = KeyOf(folder, models, mode);
  std::unique_ptr<tesseract::TessBaseAPI> api = TakeIdle(key);
  if (!api) api = Reclaim(key);
  if (!api) {
    api = std::make_unique<tesseract::TessBaseAPI>();
    const std::string languages = JoinModels(models);
    // Tesseract's own chatter ("Estimating resolution ...") would only clutter standard error;
    // failures reach the caller as exceptions. The setting is one for the whole process, which
    // every recogniser reads as it prints: set once, before any recogniser can run.
    static std::once_flag quiet;
    std::call_once(quiet, [&api] { api->SetVariable("debug_file", "/dev/null"); });
    // Runs without the mutex, so other threads can borrow and return meanwhile. On failure the
    // unique_ptr frees the recogniser and starts_ stays as it was.
    if (api->Init(folder.c_str(), languages.c_str(), mode) != 0)
      throw CKOVAError(CKOVAError::Kind::EngineFailure,
                       "the recogniser could not be started with the models '" + languages +
                           "' from " + folder.string());
    tessavo::TraceF("ocr: recogniser started with %s\r\n", languages.c_str());
    // Ends with this block, before the lock further down takes the same non-recursive mutex.
    std::lock_guard lock(mutex_);
    ++starts_;
  }
  // The constructor is private, which rules out make_shared. The key is copied because InUse()
  // still needs it.
  auto lease = std::shared_ptr<RecognizerLease>(new RecognizerLease(*this, key, std::move(api)));
  std::lock_guard lock(mutex_);
  InUse(key, +1);
  return lease;
}

std::unique_ptr<tesseract::TessBaseAPI> RecognizerPool::TakeIdle(const std::string& key) {
  std::lock_guard lock(mutex_);
  // Searches from the back, so the recogniser returned last is reused first and those at the front
  // age towards removal.
  const auto found =
      std::find_if(idle_.rbegin(), idle_.rend(), [&](const Idle& idle) { return idle.key == key; });
  if (found == idle_.rend()) return nullptr;
  std::unique_ptr<tesseract::TessBaseAPI> api = std::move(found->api);
  // The base of a reverse iterator lies one element behind it, hence the step before converting.
  // With A1, B, A2 idle and key A, found is A2 and its base is the end; after the step the base is
  // A2 itself.
  idle_.erase(std::next(found).base());
  return api;
}

std::unique_ptr<tesseract::TessBaseAPI> RecognizerPool::Reclaim(const std::string& key) {
  std::lock_guard lock(mutex_);
  const size_t parked = static_cast<size_t>(
      std::count_if(parked_.begin(), parked_.end(),
                    [&](const RecognizerLease* lease) { return lease->key_ == key; }));
  // With two parked for this key the caller starts another recogniser; from three on, one of them
  // is reused.
  if (parked < kPerModels) return nullptr;
  // The most recently parked results go: pages are written in the order they were recognised,
  // so the oldest are wanted first. Taking the oldest instead would make every page of a long
  // document, written in order, take the results of the one to be written next.
  const auto newest =
      std::find_if(parked_.rbegin(), parked_.rend(),
                   [&](const RecognizerLease* lease) { return lease->key_ == key; });
  // The lease lives on with a null api_, so its next Use() returns nullptr and its destructor puts
  // nothing on the idle list.
  std::unique_ptr<tesseract::TessBaseAPI> api = std::move((*newest)->api_);
  parked_.erase(std::next(newest).base());
  api->Clear();
  return api;
}

void RecognizerPool::Return(RecognizerLease& lease) {
  // Declared outside the locked block so that a surplus recogniser is destroyed after the mutex is
  // released.
  std::unique_ptr<tesseract::TessBaseAPI> surplus;
  {
    std::lock_guard lock(mutex_);
    // Must come before the early return: the list holds raw pointers, and this lease is about to
    // vanish.
    const bool parked = parked_.remove(&lease) != 0;
    if (!lease.api_) return;
    // A parked lease was already counted down in Parked().
    if (!parked) InUse(lease.key_, -1);
    lease.api_->Clear();
    idle_.push_back({lease.key_, std::move(lease.api_)});
    size_t keep = 0;
    for (const auto& [key, use] : inUse_) keep += use.most;
    // Peaks of 3 and 3 for two sets allow 6 idle; a single set with a peak of 2 still allows
    // kIdleLimit. Peaks never fall and each return adds one, so dropping one is enough. The one
    // dropped is the longest idle, whatever its key.
    if (idle_.size() > std::max(kIdleLimit, keep)) {
      surplus = std::move(idle_.front().api);
      idle_.pop_front();
    }
  }
}

void RecognizerPool::Parked(RecognizerLease& lease) {
  std::lock_guard lock(mutex_);
  // Parking twice changes nothing, which keeps the use count from being lowered twice for one
  // loan.
  if (lease.api_ && std::find(parked_.begin(), parked_.end(), &lease) == parked_.end()) {
    parked_.push_back(&lease);
    InUse(lease.key_, -1);
  }
}

void RecognizerPool::InUse(const std::string& key, int change) {
  Use& use = inUse_[key];
  if (change > 0) {
    use.most = std::max(use.most, ++use.now);
  } else {
    // The counter is unsigned: each decrease needs an earlier increase for the same key, or it
    // wraps to a huge value.
    --use.now;
  }
}

void RecognizerPool::Unload() {
  // Both containers outlive the locked block, so the recognisers end without holding up other
  // threads.
  std::list<Idle> ended;
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> reclaimed;
  {
    std::lock_guard lock(mutex_);
    ended.swap(idle_);
    for (RecognizerLease* lease : parked_) reclaimed.push_back(std::move(lease->api_));
    parked_.clear();
  }
}

size_t RecognizerPool::StartCount() const {
  std::lock_guard lock(mutex_);
  return starts_;
}

size_t RecognizerPool::IdleCount() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

} // namespace KOVA::internal
