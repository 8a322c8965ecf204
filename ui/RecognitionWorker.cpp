// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/RecognitionWorker.h"

#include <QMetaObject>

#include <utility>

namespace tessavo {

class RecognitionWorker::Control final : public JobControl {
public:
  Control(RecognitionWorker& owner, std::uint64_t serial) : owner_(owner), serial_(serial) {}
  void StartPage(int page, int pages) override {
    progress_ = {page, pages, 0};
    owner_.PostProgress(serial_, progress_);
  }
  void Progress(int percent) override {
    if (percent == progress_.percent) return;
    progress_.percent = percent;
    owner_.PostProgress(serial_, progress_);
  }
  bool Cancelled() const override { return owner_.CancelledJob(serial_); }

private:
  RecognitionWorker& owner_;
  std::uint64_t serial_;
  WorkProgress progress_;
};

RecognitionWorker::RecognitionWorker() : thread_([this] { Loop(); }) {}

RecognitionWorker::~RecognitionWorker() {
  cancelledUpTo_ = ~std::uint64_t{0};
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_one();
  thread_.join();
  // Calls still posted to the context die with it, undelivered.
}

void RecognitionWorker::Run(std::function<void(JobControl&)> work,
                            std::function<void(bool cancelled)> done) {
  ++outstanding_;
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back({++lastSerial_, std::move(work), std::move(done)});
  }
  wake_.notify_one();
}

void RecognitionWorker::Cancel() { cancelledUpTo_ = lastSerial_; }

void RecognitionWorker::Post(std::function<void()> call) {
  QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
}

void RecognitionWorker::PostProgress(std::uint64_t serial, const WorkProgress& progress) {
  {
    const std::lock_guard lock(mutex_);
    progressSerial_ = serial;
    progress_ = progress;
    // One delivery on its way carries whatever is latest when it arrives.
    if (progressPosted_) return;
    progressPosted_ = true;
  }
  Post([this] {
    std::uint64_t of = 0;
    WorkProgress latest;
    {
      const std::lock_guard lock(mutex_);
      progressPosted_ = false;
      of = progressSerial_;
      latest = progress_;
    }
    // Progress of a job whose completion already ran would tell of work that is over.
    if (of > lastCompleted_ && handler_) handler_(latest);
  });
}

void RecognitionWorker::Loop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    Control control(*this, job.serial);
    job.work(control);
    const bool cancelled = CancelledJob(job.serial);
    Post([this, serial = job.serial, done = std::move(job.done), cancelled] {
      lastCompleted_ = serial;
      --outstanding_;
      if (done) done(cancelled);
    });
  }
}

} // namespace tessavo
