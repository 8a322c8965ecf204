// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/ScannerThread.h"

#include "base/Trace.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

namespace tessavo {
namespace {

using SteadyClock = std::chrono::steady_clock;

std::atomic<bool> g_abandoned{false};

} // namespace

struct ScannerThread::State {
  struct Request {
    std::function<void()> work;
    std::function<void()> done;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Request> queued;              // not started yet
  std::deque<std::function<void()>> ready; // work done, completion not run yet
  // When each request the scanner has not answered yet was given, oldest first (its work is
  // running or queued: the window's own delays in delivering never count).
  std::deque<SteadyClock::time_point> given;
  std::function<void()> wake;
  bool stopping = false;
  bool ended = false;
};

ScannerThread::ScannerThread(std::function<void()> wake, std::function<void()> cancel)
    : state_(std::make_shared<State>()), cancel_(std::move(cancel)) {
  state_->wake = std::move(wake);
  thread_ = std::thread([state = state_] { Loop(state); });
}

ScannerThread::~ScannerThread() { Stop(); }

void ScannerThread::Loop(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->changed.wait(lock, [&] { return state->stopping || !state->queued.empty(); });
    if (state->stopping) break;
    State::Request request = std::move(state->queued.front());
    state->queued.pop_front();
    lock.unlock();
    try {
      request.work();
    } catch (const std::exception& error) {
      TraceF("scanner thread: a request failed: %s\n", error.what());
    }
    lock.lock();
    if (state->stopping) break;
    if (!state->given.empty()) state->given.pop_front();
    state->ready.push_back(std::move(request.done));
    // Under the lock, so that no wake-up reaches an owner that has stopped the thread.
    if (state->ready.size() == 1 && state->wake) state->wake();
  }
  state->ended = true;
  state->changed.notify_all();
}

void ScannerThread::Run(std::function<void()> work, std::function<void()> done) {
  const std::lock_guard lock(state_->mutex);
  if (state_->stopping) return;
  state_->queued.push_back({std::move(work), std::move(done)});
  state_->given.push_back(SteadyClock::now());
  state_->changed.notify_all();
}

std::chrono::milliseconds ScannerThread::Waiting() const {
  const std::lock_guard lock(state_->mutex);
  if (state_->given.empty()) return std::chrono::milliseconds{0};
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() -
                                                               state_->given.front());
}

void ScannerThread::Deliver() {
  // One at a time: a completion may open a dialog whose event loop delivers the next ones.
  for (;;) {
    std::function<void()> done;
    {
      const std::lock_guard lock(state_->mutex);
      if (state_->stopping || state_->ready.empty()) return;
      done = std::move(state_->ready.front());
      state_->ready.pop_front();
    }
    done();
  }
}

bool ScannerThread::Stop(std::chrono::milliseconds bound) {
  if (!thread_.joinable()) return true;
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->queued.clear();
  state_->ready.clear();
  state_->given.clear();
  state_->wake = nullptr;
  state_->changed.notify_all();
  if (cancel_) cancel_();
  const bool ended = state_->changed.wait_for(lock, bound, [&] { return state_->ended; });
  lock.unlock();
  if (ended) {
    thread_.join();
    return true;
  }
  // A request held in the kernel or by a lock cannot be called back; it ends on its own.
  Trace("scanner thread: a request still waits for the scanner; left to end on its own\n");
  thread_.detach();
  g_abandoned = true;
  return false;
}

bool ScannerThread::Abandoned() { return g_abandoned; }

} // namespace tessavo
