// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/StatusWatch.h"

#include "scan/CScanner_FreeImage.h"
#include "tests/scan/ScanFixture.h"
#include "tests/support/HeldLinkRunner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessavo::test {
namespace {

using std::chrono::milliseconds;
using Seen = scan::StatusWatch::Seen;

// Answers reset the silence; silence of the limit or longer, from the last answer or restart, is
// a scanner gone.
TEST(StatusWatchTest, SilenceCountsFromTheLastAnswerOrRestart) {
  scan::StatusWatch watch(milliseconds(3000));
  watch.Restart(milliseconds(1000));
  struct Step {
    std::optional<std::uint32_t> status;
    int at;
    Seen seen;
  };
  const Step steps[] = {
      {std::nullopt, 3999, Seen::Silent}, {2u, 4000, Seen::NotScanning},
      {std::nullopt, 6999, Seen::Silent}, {std::nullopt, 7000, Seen::Gone},
      {1u, 7100, Seen::Scanning},         {std::nullopt, 10099, Seen::Silent},
  };
  for (const Step& step : steps)
    EXPECT_EQ(watch.Note(step.status, milliseconds(step.at)), step.seen) << "at " << step.at;
  watch.Restart(milliseconds(20000));
  EXPECT_EQ(watch.Note(std::nullopt, milliseconds(22999)), Seen::Silent);
  EXPECT_EQ(scan::StatusWatch().Note(std::nullopt, milliseconds(std::int64_t{1} << 40)),
            Seen::Silent);
}

using StatusWatchAskTest = ScanFixture;

// One question at a time: while the scanner has not answered, asking again asks nothing.
TEST_F(StatusWatchAskTest, AsksAgainOnlyOnceTheScannerAnswered) {
  auto& device = AddScanner();
  HeldLinkRunner link;
  auto& scanner = MakeController(PageAssembly::Incremental, &link);
  link.AnswerAll();
  ASSERT_EQ(scanner.Slot(), 5);
  device.SetStatusAnswer(1);
  scan::StatusWatch watch;
  std::vector<std::optional<std::uint32_t>> answers;
  const auto answered = [&answers](std::optional<std::uint32_t> status) {
    answers.push_back(status);
  };
  EXPECT_TRUE(watch.Ask(scanner.Session(), answered));
  EXPECT_FALSE(watch.Ask(scanner.Session(), answered));
  EXPECT_TRUE(answers.empty());
  link.AnswerAll();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(scan::StatusWatch::IsScanning(answers[0]));
  EXPECT_TRUE(watch.Ask(scanner.Session(), answered));
  link.AnswerAll();
  EXPECT_EQ(answers.size(), 2u);

  // No scanner in the slot: nothing to ask, and no scan.
  scanner.SetSlot(0);
  link.AnswerAll();
  EXPECT_TRUE(watch.Ask(scanner.Session(), answered));
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_FALSE(answers[2]);
}

} // namespace
} // namespace tessavo::test
