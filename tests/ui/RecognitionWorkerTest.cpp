// SPDX-License-Identifier: GPL-3.0-or-later
// The window's worker thread: jobs in order off the owner's thread, their progress and
// completions back on it, and cancelling.
#include "ui/RecognitionWorker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <gmock/gmock.h>

#include <atomic>
#include <vector>

namespace tessavo {
namespace {

// Runs the owner's event loop until `done` holds, within a generous bound.
template <class Done> bool Await(Done done) {
  QDeadlineTimer bound(30000);
  while (!done() && !bound.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

TEST(RecognitionWorker, RunsJobsInOrderOffTheOwnersThreadAndCompletesThemOnIt) {
  RecognitionWorker worker;
  std::vector<WorkProgress> progress;
  QThread* const owner = QThread::currentThread();
  worker.SetProgressHandler([&](const WorkProgress& shown) {
    EXPECT_EQ(QThread::currentThread(), owner);
    progress.push_back(shown);
  });
  std::vector<int> order;
  std::atomic<bool> offThread{true};
  for (int job = 1; job <= 3; ++job) {
    worker.Run(
        [&, job](JobControl& control) {
          if (QThread::currentThread() == owner) offThread = false;
          control.StartPage(job, 3);
          control.Progress(50);
        },
        [&, job](bool cancelled) {
          EXPECT_EQ(QThread::currentThread(), owner);
          EXPECT_FALSE(cancelled);
          order.push_back(job);
        });
  }
  EXPECT_TRUE(worker.Busy());
  ASSERT_TRUE(Await([&] { return order.size() == 3; }));
  EXPECT_THAT(order, ::testing::ElementsAre(1, 2, 3));
  EXPECT_TRUE(offThread);
  EXPECT_FALSE(worker.Busy());
  // Coalesced, but each job's last word reaches the owner before its completion, never after.
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), (WorkProgress{3, 3, 50}));
}

TEST(RecognitionWorker, CancelReachesTheRunningAndTheQueuedJobsButNotLaterOnes) {
  RecognitionWorker worker;
  std::atomic<bool> started{false};
  std::vector<bool> cancelled;
  const auto waitForCancel = [&](JobControl& control) {
    started = true;
    QDeadlineTimer bound(30000);
    while (!control.Cancelled() && !bound.hasExpired()) QThread::msleep(1);
  };
  worker.Run(waitForCancel, [&](bool was) { cancelled.push_back(was); });
  worker.Run([](JobControl&) {}, [&](bool was) { cancelled.push_back(was); });
  ASSERT_TRUE(Await([&] { return started.load(); }));
  worker.Cancel();
  worker.Run([](JobControl& control) { EXPECT_FALSE(control.Cancelled()); },
             [&](bool was) { cancelled.push_back(was); });
  ASSERT_TRUE(Await([&] { return cancelled.size() == 3; }));
  EXPECT_THAT(cancelled, ::testing::ElementsAre(true, true, false));
}

TEST(RecognitionWorker, GoingAwayStopsTheRunningJobAndDropsItsCompletion) {
  std::atomic<bool> started{false};
  std::atomic<bool> stopped{false};
  bool completed = false;
  {
    RecognitionWorker worker;
    worker.Run(
        [&](JobControl& control) {
          started = true;
          QDeadlineTimer bound(30000);
          while (!control.Cancelled() && !bound.hasExpired()) QThread::msleep(1);
          stopped = control.Cancelled();
        },
        [&](bool) { completed = true; });
    ASSERT_TRUE(Await([&] { return started.load(); }));
  }
  EXPECT_TRUE(stopped);
  QCoreApplication::processEvents();
  EXPECT_FALSE(completed);
}

} // namespace
} // namespace tessavo
