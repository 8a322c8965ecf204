// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/RecognitionMonitor.h"

#include <functional>

namespace tessavo {

// How far a job has come: page `page` (from 1) of `pages`, `percent` of that page done.
struct WorkProgress {
  int page = 1;
  int pages = 1;
  int percent = 0;
  // The job writes a picture: it tells no percentage and cannot be stopped half way.
  bool writingPicture = false;
  // The job draws the sheets of a print job: page and pages count sheets, with no percentage.
  bool printing = false;
  // The job reads a picture to open: no percentage, nothing to stop.
  bool openingPicture = false;
  // The job joins page `joiningFrom` and the next (from 1; 0: it joins none): no percentage.
  int joiningFrom = 0;
  friend bool operator==(const WorkProgress&, const WorkProgress&) = default;
};

// A job's link to its owner while it runs: it tells its progress (the recognition engine does,
// through the monitor) and asks whether it should stop.
class JobControl : public KOVA::RecognitionMonitor {
public:
  // Work on page `page` of `pages` starts (at 0 percent).
  virtual void StartPage(int page, int pages) = 0;
};

// Where recognition and document writing run: the window's one worker, or inline in tests and
// tools. Jobs run one at a time, in the order given; each one's completion runs on the owner's
// thread after its work, in the same order, and progress reaches the owner's thread through the
// progress handler, never after the job's completion.
class BackgroundWork {
public:
  virtual ~BackgroundWork() = default;

  // Runs `work` (on the worker) and then `done` (on the owner's thread); `cancelled` says whether
  // Cancel was asked for while the job was queued or running. `work` must not throw.
  virtual void Run(std::function<void(JobControl&)> work,
                   std::function<void(bool cancelled)> done) = 0;
  // Asks the running and queued jobs to stop; their work still runs (it sees Cancelled() true at
  // once) and their completions still come.
  virtual void Cancel() = 0;
  // A job is queued or running, or its completion has yet to come.
  virtual bool Busy() const = 0;
  // Who is told the progress of the running job, on the owner's thread.
  virtual void SetProgressHandler(std::function<void(const WorkProgress&)> handler) = 0;
};

// Runs each job at once on the calling thread, its progress told as it comes: for the tools and
// the tests that drive the page by hand. Cancel holds only within a job (a progress handler may
// call it); the next job starts afresh.
class InlineWork final : public BackgroundWork {
public:
  void Run(std::function<void(JobControl&)> work,
           std::function<void(bool cancelled)> done) override {
    Control control(*this);
    cancelled_ = false;
    ++running_;
    work(control);
    const bool cancelled = cancelled_;
    done(cancelled);
    --running_;
  }
  void Cancel() override { cancelled_ = true; }
  bool Busy() const override { return running_ > 0; }
  void SetProgressHandler(std::function<void(const WorkProgress&)> handler) override {
    handler_ = std::move(handler);
  }

private:
  class Control final : public JobControl {
  public:
    explicit Control(InlineWork& owner) : owner_(owner) {}
    void StartPage(int page, int pages) override {
      progress_ = {page, pages, 0};
      Tell();
    }
    void Progress(int percent) override {
      progress_.percent = percent;
      Tell();
    }
    bool Cancelled() const override { return owner_.cancelled_; }

  private:
    void Tell() {
      if (owner_.handler_) owner_.handler_(progress_);
    }
    InlineWork& owner_;
    WorkProgress progress_;
  };

  std::function<void(const WorkProgress&)> handler_;
  bool cancelled_ = false;
  int running_ = 0;
};

} // namespace tessavo
