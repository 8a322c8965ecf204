// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/OrderedWork.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace tessavo::tools {
namespace {

using ::testing::ElementsAre;

// What a run did, recorded from every thread.
struct Record {
  std::mutex mutex;
  std::vector<std::size_t> prepared;
  std::vector<std::size_t> worked;
  std::vector<std::size_t> finished;
  std::atomic<int> inWork{0};
  std::atomic<int> mostInWork{0};
};

// Steps that record themselves; task `prepareFails` cannot be prepared, task `workFails` fails in
// work and task `finishFails` cannot be handed on.
OrderedWork Recording(Record& record, std::size_t prepareFails = SIZE_MAX,
                      std::size_t workFails = SIZE_MAX, std::size_t finishFails = SIZE_MAX) {
  OrderedWork steps;
  steps.prepare = [&record, prepareFails](std::size_t task) {
    const std::lock_guard lock(record.mutex);
    record.prepared.push_back(task);
    if (task == prepareFails) return false;
    const int now = ++record.inWork;
    record.mostInWork = std::max(record.mostInWork.load(), now);
    return true;
  };
  steps.work = [&record, workFails](std::size_t task, std::size_t) {
    {
      const std::lock_guard lock(record.mutex);
      record.worked.push_back(task);
    }
    --record.inWork;
    return task != workFails;
  };
  steps.finish = [&record, finishFails](std::size_t task) {
    const std::lock_guard lock(record.mutex);
    record.finished.push_back(task);
    return task != finishFails;
  };
  return steps;
}

// Tasks are prepared and finished in order, each worked once, with no more prepared and not yet
// done than one beyond the workers; more workers than tasks, or none, still run every task.
TEST(OrderedWork, RunsEveryTaskAndFinishesThemInOrder) {
  for (const std::size_t workers : {0U, 1U, 2U, 3U, 20U}) {
    SCOPED_TRACE(workers);
    Record record;
    EXPECT_EQ(RunOrdered(7, workers, Recording(record)), 7U);
    EXPECT_THAT(record.prepared, ElementsAre(0, 1, 2, 3, 4, 5, 6));
    EXPECT_THAT(record.finished, ElementsAre(0, 1, 2, 3, 4, 5, 6));
    std::sort(record.worked.begin(), record.worked.end());
    EXPECT_THAT(record.worked, ElementsAre(0, 1, 2, 3, 4, 5, 6));
    EXPECT_LE(record.mostInWork, static_cast<int>(std::max<std::size_t>(workers, 1) + 1));
  }
  Record none;
  EXPECT_EQ(RunOrdered(0, 2, Recording(none)), 0U);
  EXPECT_TRUE(none.prepared.empty() && none.finished.empty());
}

// A worker done with a task goes on with the next at once: it was prepared while the workers
// were busy.
TEST(OrderedWork, PreparesTheNextTaskWhileTheWorkersAreBusy) {
  for (const std::size_t workers : {1U, 2U}) {
    SCOPED_TRACE(workers);
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t prepared = 0;
    std::vector<bool> sawNextReady;
    OrderedWork steps;
    steps.prepare = [&](std::size_t) {
      const std::lock_guard lock(mutex);
      ++prepared;
      changed.notify_all();
      return true;
    };
    // The first tasks keep every worker busy until the task after them has been prepared.
    steps.work = [&](std::size_t task, std::size_t) {
      if (task >= workers) return true;
      std::unique_lock lock(mutex);
      // The bound only keeps a broken run from hanging.
      sawNextReady.push_back(
          changed.wait_for(lock, std::chrono::seconds(30), [&] { return prepared > workers; }));
      return true;
    };
    steps.finish = [](std::size_t) { return true; };
    EXPECT_EQ(RunOrdered(2 + workers, workers, steps), 2 + workers);
    EXPECT_EQ(sawNextReady, std::vector<bool>(workers, true));
  }
}

// A task that cannot be prepared, fails in work or cannot be handed on ends the run: nothing
// after it is prepared, what was started ends, and the tasks up to the failed one are finished,
// in order.
TEST(OrderedWork, StopsAtTheFirstFailure) {
  for (const std::size_t workers : {1U, 3U}) {
    SCOPED_TRACE(workers);
    Record unprepared;
    EXPECT_EQ(RunOrdered(6, workers, Recording(unprepared, 2)), 2U);
    EXPECT_THAT(unprepared.prepared, ElementsAre(0, 1, 2));
    EXPECT_THAT(unprepared.finished, ElementsAre(0, 1, 2));
    EXPECT_EQ(std::count(unprepared.worked.begin(), unprepared.worked.end(), 2), 0);

    Record failed;
    EXPECT_EQ(RunOrdered(6, workers, Recording(failed, SIZE_MAX, 1)), 1U);
    EXPECT_THAT(failed.finished, ElementsAre(0, 1));
    // Once the failure is known nothing more is prepared: one worker had task 1 in hand and at
    // most task 2 waiting, which is never worked.
    if (workers == 1) {
      EXPECT_LE(failed.prepared.size(), 3U);
      EXPECT_THAT(failed.worked, ElementsAre(0, 1));
    }

    Record unwritten;
    EXPECT_EQ(RunOrdered(6, workers, Recording(unwritten, SIZE_MAX, SIZE_MAX, 1)), 1U);
    EXPECT_THAT(unwritten.finished, ElementsAre(0, 1));
    if (workers == 1) {
      EXPECT_LE(unwritten.prepared.size(), 4U);
    }
  }
}

// Memory running out in any step (a picture read, a page recognised, a page written) ends the
// run: the workers end and are joined, then the exception reaches the caller, who can still say
// so and clean up; nothing is prepared or finished after it.
TEST(OrderedWork, AnExceptionOutOfAStepReachesTheCallerOnceTheWorkersEnd) {
  for (const std::size_t workers : {1U, 3U}) {
    for (const int throwing : {0, 1, 2}) { // in prepare, work, finish
      SCOPED_TRACE(std::to_string(workers) + " workers, step " + std::to_string(throwing));
      Record record;
      OrderedWork steps = Recording(record);
      OrderedWork recording = steps;
      if (throwing == 0) {
        steps.prepare = [recording](std::size_t task) {
          if (task == 2) throw std::bad_alloc();
          return recording.prepare(task);
        };
      } else if (throwing == 1) {
        steps.work = [recording](std::size_t task, std::size_t worker) {
          if (task == 2) throw std::bad_alloc();
          return recording.work(task, worker);
        };
      } else {
        steps.finish = [recording](std::size_t task) {
          if (task == 2) throw std::bad_alloc();
          return recording.finish(task);
        };
      }
      EXPECT_THROW(RunOrdered(8, workers, steps), std::bad_alloc);
      const std::lock_guard lock(record.mutex);
      EXPECT_LE(record.finished.size(), 2U);
      EXPECT_EQ(std::count(record.finished.begin(), record.finished.end(), 2), 0);
      // Preparing runs on the calling thread, so nothing is prepared after it threw. Out of work
      // or finishing, how far preparing got first depends on how the threads were scheduled
      // (tasks done behind the failing one make room for more): no bound holds there.
      if (throwing == 0) {
        EXPECT_EQ(record.prepared.size(), 2U);
      }
    }
  }
}

} // namespace
} // namespace tessavo::tools
