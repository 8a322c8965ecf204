// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/BackgroundWork.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace tessavo {

// The window's one worker thread for recognition and document writing, so that the window's
// thread keeps drawing and taking input while a page is read. Completions and progress come back
// through the event loop of the thread that made it. Progress is coalesced: the owner sees the
// latest state, not every step.
class RecognitionWorker final : public BackgroundWork {
public:
  RecognitionWorker();
  // Cancels every job and waits for the running one's work to stop (a recognition stops within a
  // word); completions not yet delivered are dropped.
  ~RecognitionWorker() override;
  RecognitionWorker(const RecognitionWorker&) = delete;
  RecognitionWorker& operator=(const RecognitionWorker&) = delete;

  void Run(std::function<void(JobControl&)> work,
           std::function<void(bool cancelled)> done) override;
  void Cancel() override;
  bool Busy() const override { return outstanding_ > 0; }
  void SetProgressHandler(std::function<void(const WorkProgress&)> handler) override {
    handler_ = std::move(handler);
  }

private:
  struct Job {
    std::uint64_t serial;
    std::function<void(JobControl&)> work;
    std::function<void(bool)> done;
  };
  class Control;

  void Loop();
  void Post(std::function<void()> call);
  void PostProgress(std::uint64_t serial, const WorkProgress& progress);
  bool CancelledJob(std::uint64_t serial) const { return serial <= cancelledUpTo_.load(); }

  QObject context_; // lives on the owner's thread: what posted calls run on
  std::function<void(const WorkProgress&)> handler_;
  int outstanding_ = 0;              // jobs whose completion has not run (owner's thread)
  std::uint64_t lastSerial_ = 0;     // the last job given (owner's thread)
  std::uint64_t lastCompleted_ = 0;  // the last job whose completion ran (owner's thread)
  std::atomic<std::uint64_t> cancelledUpTo_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  // The latest progress not yet delivered, and whether a delivery is on its way.
  std::uint64_t progressSerial_ = 0;
  WorkProgress progress_;
  bool progressPosted_ = false;

  std::thread thread_;
};

} // namespace tessavo
