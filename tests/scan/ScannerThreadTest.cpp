// SPDX-License-Identifier: GPL-3.0-or-later
// The window's scanner thread: requests run in order away from the caller, their completions
// come back only through Deliver, and stopping never waits long for a request stuck with the
// scanner.
#include "scan/ScannerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace tessavo {
namespace {

using namespace std::chrono_literals;

// The scanner thread's wake-ups, which the test waits for (under a generous bound).
class Wakes {
public:
  void Wake() {
    const std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  bool WaitForMoreThan(int seen) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return count_ > seen; });
  }
  int Count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST(ScannerThreadTest, RequestsRunInOrderElsewhereAndComeBackInOrderOnlyThroughDeliver) {
  Wakes wakes;
  ScannerThread thread([&] { wakes.Wake(); });
  std::vector<int> worked; // written by the scanner thread, read after Deliver
  std::vector<int> done;
  std::vector<std::thread::id> workers;
  for (int i = 0; i < 3; ++i) {
    thread.Run(
        [&, i] {
          worked.push_back(i);
          workers.push_back(std::this_thread::get_id());
        },
        [&, i] { done.push_back(i); });
  }
  int seen = 0;
  while (done.size() < 3) {
    ASSERT_TRUE(wakes.WaitForMoreThan(seen)) << "no answer within 30 s";
    seen = wakes.Count();
    thread.Deliver();
  }
  EXPECT_EQ(worked, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(done, (std::vector<int>{0, 1, 2}));
  for (const std::thread::id worker : workers) EXPECT_NE(worker, std::this_thread::get_id());
  EXPECT_EQ(thread.Waiting(), 0ms);
  thread.Deliver(); // nothing left: nothing runs twice
  EXPECT_EQ(done.size(), 3u);
  EXPECT_TRUE(thread.Stop());
}

TEST(ScannerThreadTest, StoppingLeavesARequestStuckWithTheScannerAndRunsNothingMore) {
  Wakes wakes;
  ScannerThread thread([&] { wakes.Wake(); });
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> laterWorked{false};
  bool stuckDone = false;
  bool laterDone = false;
  thread.Run(
      [&started, released] {
        started.set_value();
        released.wait(); // a lock or a device that does not answer
      },
      [&] { stuckDone = true; });
  thread.Run([&] { laterWorked = true; }, [&] { laterDone = true; });
  ASSERT_EQ(started.get_future().wait_for(30s), std::future_status::ready);

  // The oldest request's wait is what the window shows as "not answering".
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (thread.Waiting() < 1ms && std::chrono::steady_clock::now() < deadline)
    std::this_thread::yield();
  EXPECT_GE(thread.Waiting(), 1ms);

  EXPECT_FALSE(thread.Stop(20ms));
  EXPECT_TRUE(ScannerThread::Abandoned());
  thread.Run([&] { laterWorked = true; }, [&] { laterDone = true; });
  release.set_value();
  thread.Deliver();
  EXPECT_FALSE(laterWorked);
  EXPECT_FALSE(stuckDone);
  EXPECT_FALSE(laterDone);
  EXPECT_EQ(wakes.Count(), 0);
}

// Stop cancels the link before it waits: a request that gives up then lets the thread end, and
// nothing is left running.
TEST(ScannerThreadTest, StoppingCancelsTheLinkSoThatAWaitingRequestEndsTheThread) {
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ScannerThread thread([] {}, [&release] { release.set_value(); });
  bool done = false;
  thread.Run(
      [&started, released] {
        started.set_value();
        released.wait(); // until the link is told to give up
      },
      [&] { done = true; });
  ASSERT_EQ(started.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(thread.Stop(30s));
  thread.Deliver();
  EXPECT_FALSE(done);
}

} // namespace
} // namespace tessavo
