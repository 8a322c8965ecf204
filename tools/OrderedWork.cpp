// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/OrderedWork.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tessavo::tools {
namespace {

// Tasks prepared beyond those the workers have in hand, so that a worker done with one need not
// wait for the next to be prepared.
constexpr std::size_t kReadyAhead = 1;

} // namespace

std::size_t RunOrdered(std::size_t count, std::size_t workers, const OrderedWork& steps) {
  if (count == 0) return 0;
  workers = std::clamp<std::size_t>(workers, 1, count);

  enum class State { NotReady, InWork, Done, Failed };
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<State> states(count, State::NotReady);
  std::deque<std::size_t> queue;
  std::size_t failed = count; // the first task that failed
  std::size_t inWork = 0;     // prepared and not yet done
  bool closing = false;
  // The first exception out of a step: no later task is prepared or started, the workers end,
  // and then it is passed on.
  std::exception_ptr thrown;

  const auto worker = [&](std::size_t number) {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return closing || !queue.empty(); });
      if (queue.empty()) return;
      const std::size_t task = queue.front();
      queue.pop_front();
      // After an earlier task failed, a later one would only be thrown away.
      bool done = false;
      if (task < failed && !thrown) {
        lock.unlock();
        try {
          done = steps.work(task, number);
        } catch (...) {
          lock.lock();
          if (!thrown) thrown = std::current_exception();
          lock.unlock();
        }
        lock.lock();
        if (!done) failed = std::min(failed, task);
      }
      states[task] = done ? State::Done : State::Failed;
      --inWork;
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);
  const auto close = [&] {
    {
      const std::lock_guard lock(mutex);
      closing = true;
    }
    changed.notify_all();
    for (std::thread& thread : threads) thread.join();
  };
  try {
    for (std::size_t number = 0; number < workers; ++number) threads.emplace_back(worker, number);
  } catch (...) {
    // No thread to be had: those started end before the failure is passed on.
    close();
    throw;
  }

  std::size_t prepared = 0;
  std::size_t finished = 0;
  std::unique_lock lock(mutex);
  // Runs a step on this thread without the lock; an exception out of it ends the run.
  const auto step = [&](const auto& call) {
    lock.unlock();
    bool result = false;
    try {
      result = call();
    } catch (...) {
      lock.lock();
      if (!thrown) thrown = std::current_exception();
      return false;
    }
    lock.lock();
    return result;
  };
  for (;;) {
    if (thrown) {
      // Tasks in work are left to end; their results are not wanted.
      if (inWork == 0) break;
      changed.wait(lock);
      continue;
    }
    // Finishing comes first, so that done tasks do not pile up; a worker that is done meanwhile
    // takes the task prepared ahead for it.
    if (finished < prepared && finished <= failed &&
        (states[finished] == State::Done || states[finished] == State::Failed)) {
      const std::size_t task = finished++;
      const bool handedOn = step([&] { return steps.finish(task); });
      if (!handedOn) failed = std::min(failed, task);
      continue;
    }
    if (failed == count && prepared < count && inWork < workers + kReadyAhead) {
      const std::size_t task = prepared++;
      const bool ready = step([&] { return steps.prepare(task); });
      if (ready) {
        states[task] = State::InWork;
        queue.push_back(task);
        ++inWork;
        changed.notify_all();
      } else {
        states[task] = State::Failed;
        failed = std::min(failed, task);
      }
      continue;
    }
    if (finished == count || finished > failed) break;
    changed.wait(lock);
  }
  lock.unlock();
  close();
  if (thrown) std::rethrow_exception(thrown);
  return failed;
}

} // namespace tessavo::tools
