// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BackgroundRecognition.h"

#include "base/Trace.h"
#include "ocr/engine/CKOVAError.h"
#include "page/PageBytes.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace tessavo {

KOVA::PicturePixels RecognitionPixels(const page::PagePicture& picture) {
  return {picture.Bits(),
          picture.Width(),
          picture.Height(),
          picture.BitsPerPixel(),
          picture.Pitch(),
          /*bottomUp=*/true,
          static_cast<unsigned>(std::max(picture.DotsPerInch(), 0))};
}

class BackgroundRecognition::Monitor final : public KOVA::RecognitionMonitor {
public:
  Monitor(BackgroundRecognition& owner, const Job& job) : owner_(owner), job_(job) {}
  void Progress(int percent) override {
    // An output waiting for the page shows how far it is.
    if (job_.percent->exchange(percent) == percent) return;
    owner_.changed_.notify_all();
    if (owner_.watch_) owner_.watch_(job_.key, percent);
  }
  bool Cancelled() const override { return job_.stop->load() || owner_.holding_.load(); }

private:
  BackgroundRecognition& owner_;
  const Job& job_;
};

BackgroundRecognition::BackgroundRecognition(unsigned threads, RecognitionCache& cache)
    : cache_(cache) {
  for (unsigned n = 0; n < std::max(threads, 1U); ++n) threads_.emplace_back([this] { Loop(); });
}

BackgroundRecognition::~BackgroundRecognition() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    holding_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BackgroundRecognition::Queue(const RecognitionKey& key, document::PageSource source) {
  {
    const std::lock_guard lock(mutex_);
    const auto samePage = [&key](const Job& job) { return job.key.page == key.page; };
    for (Job* job : running_) {
      if (job->key == key) return;
      // What it reads is the page as it was.
      if (samePage(*job)) job->stop->store(true);
    }
    std::erase_if(queue_, samePage);
    queue_.push_back({key, std::move(source), std::make_shared<std::atomic<bool>>(false),
                      std::make_shared<std::atomic<int>>(0)});
  }
  wake_.notify_one();
}

void BackgroundRecognition::Drop(std::uint64_t page) {
  {
    const std::lock_guard lock(mutex_);
    const auto ofPage = [page](const Job& job) { return job.key.page == page; };
    std::erase_if(queue_, ofPage);
    // Checked under this lock before a result is kept: a page taken out keeps none.
    for (Job* job : running_)
      if (ofPage(*job)) job->stop->store(true);
  }
  changed_.notify_all();
  idle_.notify_all();
}

bool BackgroundRecognition::Pending(const RecognitionKey& key) const {
  const std::lock_guard lock(mutex_);
  return PendingLocked(key);
}

void BackgroundRecognition::WaitFor(const RecognitionKey& key,
                                    const std::function<bool()>& cancelled,
                                    const std::function<void(int)>& progress) {
  // Cancelling is asked from elsewhere, not told here: it is looked at between short waits.
  constexpr std::chrono::milliseconds kLookAgain{50};
  int told = 0;
  std::unique_lock lock(mutex_);
  while (!paused_ && !ending_ && PendingLocked(key) && !cancelled()) {
    if (progress) {
      const auto running = std::find_if(running_.begin(), running_.end(),
                                        [&key](const Job* job) { return job->key == key; });
      // A recognition stopped and queued again starts from 0: the band does not go back.
      if (const int percent = running == running_.end() ? 0 : (*running)->percent->load();
          percent > told) {
        told = percent;
        // Told without the lock: what the caller does with it may take its time.
        lock.unlock();
        progress(percent);
        lock.lock();
        continue;
      }
    }
    changed_.wait_for(lock, kLookAgain);
  }
}

bool BackgroundRecognition::PendingLocked(const RecognitionKey& key) const {
  return std::any_of(queue_.begin(), queue_.end(), [&key](const Job& job) { return job.key == key; }) ||
         std::any_of(running_.begin(), running_.end(),
                     [&key](const Job* job) { return job->key == key; });
}

std::size_t BackgroundRecognition::HeldBytes() const {
  const std::lock_guard lock(mutex_);
  std::size_t bytes = 0;
  for (const Job& job : queue_) bytes += job.source.HeldBytes();
  return bytes;
}

void BackgroundRecognition::Pause(bool paused) {
  {
    const std::lock_guard lock(mutex_);
    if (paused_ == paused) return;
    paused_ = paused;
    holding_ = paused || ending_;
  }
  wake_.notify_all();
  idle_.notify_all();
  changed_.notify_all();
}

void BackgroundRecognition::CancelAll() {
  const std::lock_guard lock(mutex_);
  queue_.clear();
  for (Job* job : running_) job->stop->store(true);
}

void BackgroundRecognition::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return running_.empty() && (queue_.empty() || paused_); });
}

void BackgroundRecognition::Loop() {
  COCREngine engine;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || (!paused_ && !queue_.empty()); });
    if (ending_) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    running_.push_back(&job);
    lock.unlock();
    const bool done = Run(job, engine);
    lock.lock();
    std::erase(running_, &job);
    // Stopped by a pause, not by a newer state of the page: it runs once the scan is over.
    if (!done && !job.stop->load() && paused_ && !ending_) {
      job.percent->store(0);
      queue_.push_front(std::move(job));
    }
    changed_.notify_all();
    if (running_.empty() && (queue_.empty() || paused_)) idle_.notify_all();
  }
}

bool BackgroundRecognition::Run(Job& job, COCREngine& engine) {
  // Read only now: the waiting jobs hold no pictures.
  const std::optional<std::string> content = job.source.Read();
  if (job.stop->load()) return false;
  page::PagePicture picture = content ? page::DecodePage(*content) : page::PagePicture();
  if (picture.Empty()) {
    // The output command reads the page again and tells the user.
    TraceF("background: page %llu cannot be read back\n",
           static_cast<unsigned long long>(job.key.page));
    return true;
  }
  picture.ApplyPendingScale();
  const KOVA::PicturePixels pixels = RecognitionPixels(picture);
  Monitor monitor(*this, job);
  ++recognitions_;
  try {
    engine.Recognize(job.key.languages, pixels, &monitor);
    if (monitor.Cancelled()) return false;
    // The layout alone is kept: the pictures and the recogniser's work are what costs.
    RecognisedPage result{engine.Engine(), {}, {}, engine.Page()};
    result.page.ReleasePictures();
    const std::lock_guard lock(mutex_);
    // Checked under the lock that Queue takes to stop it: a newer state of the page never
    // loses to this one.
    if (job.stop->load()) return false;
    cache_.Store(job.key, std::move(result));
    // The thread's engine lets go of the page too, keeping only its recognisers for the next.
    engine.Adopt({});
    return true;
  } catch (const KOVA::CKOVAError& error) {
    if (error.GetKind() == KOVA::CKOVAError::Kind::Cancelled) return false;
    TraceF("background: recognition of page %llu failed: %s\n",
           static_cast<unsigned long long>(job.key.page), error.what());
  } catch (const std::exception& error) {
    TraceF("background: recognition of page %llu failed: %s\n",
           static_cast<unsigned long long>(job.key.page), error.what());
  }
  // The output command recognises the page itself and tells the user what went wrong.
  return true;
}

} // namespace tessavo
