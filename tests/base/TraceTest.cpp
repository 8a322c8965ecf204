// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Trace.h"

#include <gtest/gtest.h>

#include <optional>
#include <semaphore>
#include <thread>
#include <vector>

namespace tessavo {
namespace {

// Lines keep their own line ends and get none added, which is why the second and third run
// together in `Text`.
TEST(Trace, CaptureKeepsEveryLineExactlyAsWritten) {
  TraceCapture capture;
  Trace("[MsdcHost] xServiceOpen\r\n");
  Trace("no line end");
  TraceF("Get Data size mismatch %d != %d\r\n", 16, 12);
  const std::vector<std::string> expected = {"[MsdcHost] xServiceOpen\r\n", "no line end",
                                             "Get Data size mismatch 16 != 12\r\n"};
  EXPECT_EQ(capture.Lines(), expected);
  EXPECT_EQ(capture.Text(),
            "[MsdcHost] xServiceOpen\r\nno line endGet Data size mismatch 16 != 12\r\n");
  EXPECT_EQ(capture.Count("no line end"), 1u);
}

TEST(Trace, FormattedLinesLongerThanTheStackBufferAreWhole) {
  TraceCapture capture;
  const std::string longText(3000, 'x');
  TraceF("<%s>", longText.c_str());
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(capture.Lines()[0], "<" + longText + ">");
}

TEST(Trace, NestedCaptureHandsItsLinesOutward) {
  TraceCapture outer;
  Trace("a");
  {
    TraceCapture inner;
    Trace("b");
    EXPECT_EQ(inner.Lines(), std::vector<std::string>{"b"});
    // While the inner capture lives, the outer one does not see "b"; it receives the line when the
    // inner one ends.
    EXPECT_EQ(outer.Lines(), std::vector<std::string>{"a"});
  }
  Trace("c");
  EXPECT_EQ(outer.Lines(), (std::vector<std::string>{"a", "b", "c"}));
}

// Two threads, each with a capture of its own, end them out of order: the older capture ends
// while the newer one lives. The newer one goes on seeing the lines, and every line ends up with
// the capture outside both.
TEST(Trace, CapturesOfTwoThreadsMayEndInAnyOrder) {
  TraceCapture outermost;
  Trace("0 outermost alone");
  // The semaphores fix the order: the older capture is made and writes its line before the newer
  // one exists, and it ends only after "2 both live" is written.
  std::binary_semaphore olderMade(0), newerMade(0);
  std::optional<TraceCapture> newer;
  std::thread other([&] {
    std::optional<TraceCapture> older;
    older.emplace();
    Trace("1 older alone");
    olderMade.release();
    newerMade.acquire();
    EXPECT_EQ(older->Lines(), std::vector<std::string>{"1 older alone"});
    older.reset();
  });
  olderMade.acquire();
  newer.emplace();
  Trace("2 both live");
  newerMade.release();
  // Joining guarantees that the older capture is gone before the third line is written.
  other.join();
  Trace("3 the older one ended");
  EXPECT_EQ(newer->Lines(), (std::vector<std::string>{"2 both live", "3 the older one ended"}));
  newer.reset();
  Trace("4 outermost alone again");
  // The handed-on lines must also stand in the order they were written, with the outermost
  // capture's own lines first and last.
  EXPECT_EQ(outermost.Lines(),
            (std::vector<std::string>{"0 outermost alone", "1 older alone", "2 both live",
                                      "3 the older one ended", "4 outermost alone again"}));
}

TEST(Trace, LinesFromManyThreadsAreNeitherLostNorTorn) {
  TraceCapture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) TraceF("thread %d line %d\r\n", t, i);
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = capture.Lines();
  // Four threads with 500 lines each make 2000. The order between threads is open, so one complete
  // line is looked up by its text.
  ASSERT_EQ(lines.size(), 2000u);
  EXPECT_EQ(capture.Count("thread 3 line 499\r\n"), 1u);
}

} // namespace
} // namespace tessavo
