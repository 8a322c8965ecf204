// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/PageSource.h"
#include "ocr/RecognitionCache.h"
#include "page/PagePicture.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessavo {

// The recogniser's view of a page picture (rows bottom up, its resolution): valid while the
// picture lives.
KOVA::PicturePixels RecognitionPixels(const page::PagePicture& picture);

// Recognises the document's pages while the user goes on, on threads of its own, each with an
// engine of its own, and keeps the results in `cache` for the output commands. A result keeps the
// page's layout only (its pictures and the recogniser's work on them let go), a few hundred
// kilobytes for a page of text where the pictures would be tens of megabytes: it serves text,
// RTF, DOCX, XLSX and HTML, not a PDF, which shows the pictures.
//
// A waiting job holds the page's identity and where to read it, not its picture: the picture is
// read when the job starts, so that a long document queued at once (other languages chosen)
// costs no more memory than the pages being read. A page queued again (it changed, or the
// languages did) replaces its older job; a recognition of it in progress is stopped and its result
// dropped. Every call is for the owner's thread unless it says otherwise; the threads touch only
// the cache and the pages' sources.
class BackgroundRecognition {
public:
  BackgroundRecognition(unsigned threads, RecognitionCache& cache);
  // Stops every recognition (each stops within a word) and waits for the threads to end.
  ~BackgroundRecognition();
  BackgroundRecognition(const BackgroundRecognition&) = delete;
  BackgroundRecognition& operator=(const BackgroundRecognition&) = delete;

  // Recognises the page that `source` reads (an encoded page picture) for `key`, unless a job for
  // that key is queued or running already.
  void Queue(const RecognitionKey& key, document::PageSource source);
  // The page `page` left the document: its waiting job goes, a recognition of it in progress is
  // stopped, and no result of either is kept.
  void Drop(std::uint64_t page);
  // A job for `key` is queued or running.
  bool Pending(const RecognitionKey& key) const;
  // Waits while a job for `key` is queued or running, so that an output takes its result rather
  // than read the page a second time; returns at once while paused, and soon after `cancelled`
  // turns true. `progress`, when given, is told on the waiting thread each new percentage of the
  // page's recognition as it rises. For any thread.
  void WaitFor(const RecognitionKey& key, const std::function<bool()>& cancelled,
               const std::function<void(int percent)>& progress = {});
  // While paused (a scan runs), no recognition runs: those running stop and wait in the queue.
  void Pause(bool paused);
  // Drops every job and stops the running ones.
  void CancelAll();
  // Waits until no job is queued or running, or the queue is paused with jobs left.
  void WaitIdle();
  // Bytes of page pictures kept in memory for the waiting jobs: only those of pages the document
  // holds in memory itself, since they could not be written to the work folder.
  std::size_t HeldBytes() const;
  // Tells `watch` each percentage of every recognition, on the recognising thread, before the
  // recognition goes on: for tests that act while a page is being read. Set before queueing.
  void WatchProgress(std::function<void(const RecognitionKey&, int percent)> watch) {
    watch_ = std::move(watch);
  }
  // Recognitions begun, for the tests that check what is recognised again.
  int Recognitions() const { return recognitions_.load(); }

private:
  struct Job {
    RecognitionKey key;
    document::PageSource source;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<std::atomic<int>> percent; // of its recognition, once it runs
  };
  class Monitor;
  void Loop();
  bool Run(Job& job, COCREngine& engine);
  bool PendingLocked(const RecognitionKey& key) const;

  RecognitionCache& cache_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::condition_variable changed_; // a job ended, or its recognition went further
  std::deque<Job> queue_;
  std::vector<Job*> running_; // the jobs the threads hold, for cancelling them
  bool paused_ = false;
  bool ending_ = false;
  std::atomic<bool> holding_{false}; // paused or ending: what the running recognitions see
  std::atomic<int> recognitions_{0};
  std::function<void(const RecognitionKey&, int)> watch_;
  std::vector<std::thread> threads_;
};

} // namespace tessavo
