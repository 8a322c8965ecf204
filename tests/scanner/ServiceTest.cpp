// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/scanner/LinkFixture.h"

#include <array>
#include <functional>

namespace tessavo::scanner {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

constexpr const char* kForce =
    "[MsdcHost] xServiceOpen: Maybe some AP is broken, Force Event is Signal.\r\n";
constexpr const char* kTerminate =
    "[MsdcHost] xServiceOpen: Maybe some AP is broken, Terminate last service.\r\n";
constexpr const char* kTerminateFailed =
    "[MsdcHost] xServiceOpen: Terminate last service is failed!\r\n";
constexpr const char* kStillRunning = "[MsdcHost] xServiceOpen(): Bk still running 1 min!\r\n";
constexpr const char* kBroken0 = "[MsdcHost] xServiceOpen(): Connect is broken! - 0\r\n";
constexpr const char* kBroken2 = "[MsdcHost] xServiceOpen(): Connect is broken! - 2\r\n";
constexpr const char* kNotAvailable = "[MsdcHost] xServiceClose(): Device is not available!\r\n";
constexpr const char* kCloseRunning = "[MsdcHost] xServiceClose(): Bk still running 1 min!\r\n";

// What an open sends when no earlier service is left behind. No unlock is among them, because
// nothing holds the scanner's lock.
const Names kOpenOnFreeScanner = {"is-finish", "is-lock", "is-lock", "lock"};

class Service : public LinkFixture {
protected:
  void SetUp() override {
    device = &drives.AddScanner('E');
    Bind(link, 'E');
  }
  // Requests since the last call.
  Names Take() {
    Names names = device->RequestNames();
    device->ClearRequests();
    return names;
  }
  // Indexes count from the last ClearRequests, so this has to be called before Take. A request
  // that was never made throws from at() and fails the test.
  std::chrono::milliseconds TimeOf(std::size_t index) const {
    return device->Requests().at(index).time;
  }

  scansim::SimulatedScanner* device = nullptr;
  // Built before SetUp adds the scanner, so the link reaches no drive until Bind is called.
  NvUSB link{drives, clock};
};

TEST_F(Service, GetDataOnAFreeScannerRunsTheWholeServiceAndReleasesTheEvent) {
  // The text is read up to its first zero byte, hence the zeroed array.
  std::array<std::uint8_t, 255> firmware{};
  ASSERT_TRUE(link.NvUSB_VenderCmd_GetData(3, firmware.data(), 255));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(firmware.data())), "2015/01/01 V1.03");
  // Four requests open the service and the last three close it. After a command the first finish
  // query still reads as running and the second as finished, so both the wait before the fetch and
  // the wait in the close show two queries.
  EXPECT_EQ(Take(), (Names{"is-finish", "is-lock", "is-lock", "lock", "get-request 3", "is-finish",
                           "is-finish", "get-fetch 3", "is-finish", "is-finish", "unlock"}));
  EXPECT_TRUE(EventFree('E'));
  EXPECT_FALSE(device->Locked());
  EXPECT_EQ(traces.Lines().size(), 0U);
}

TEST_F(Service, SetDataSendsTheValueAndWaitsForTheServiceToFinish) {
  const std::uint32_t colour = 4;
  ASSERT_TRUE(link.NvUSB_VenderCmd_SetData(0, &colour, 4));
  // Set-data has no wait of its own: the two finish queries belong to the close.
  EXPECT_EQ(Take(), (Names{"is-finish", "is-lock", "is-lock", "lock", "set-data 0", "is-finish",
                           "is-finish", "unlock"}));
  EXPECT_EQ(device->SetDataValues(), std::vector<std::uint32_t>{4});
  EXPECT_TRUE(EventFree('E'));
}

TEST_F(Service, AHungHolderOfTheEventIsOverruledAfterThreeFinishedAnswers) {
  auto holder = drives.TakeServiceEvent('E'); // another program, stuck with the event
  ASSERT_NE(holder, nullptr);
  // The holder stays alive throughout, so the open can only succeed by overruling it. The third
  // finished answer comes at 3 * 5100 = 15300 ms; the fourth is-finish already belongs to the
  // normal open sequence.
  ASSERT_TRUE(link.xServiceOpen());
  // A finish query after every 51st timed-out wait of 100 ms.
  EXPECT_EQ(TimeOf(0), 5100ms);
  EXPECT_EQ(TimeOf(1), 10200ms);
  EXPECT_EQ(TimeOf(2), 15300ms);
  EXPECT_EQ(Take(), (Names{"is-finish", "is-finish", "is-finish", "is-finish", "is-lock", "is-lock",
                           "lock"}));
  EXPECT_EQ(traces.Count(kForce), 1U);
}

TEST_F(Service, AnEarlierServiceStillRunningResetsTheCountOfFinishedAnswers) {
  auto holder = drives.TakeServiceEvent('E');
  // The poll at 5100 ms reads as running, so the three finished answers in a row are those at
  // 10200, 15300 and 20400 ms.
  device->LeaveService(false, 1); // the first poll sees it running
  ASSERT_TRUE(link.xServiceOpen());
  EXPECT_EQ(device->Requests().at(3).time, 20400ms) << "forced on the 4th poll, not the 3rd";
}

TEST_F(Service, AHolderThatEndsGivesTheEventBackAtOnce) {
  auto holder = drives.TakeServiceEvent('E');
  holder.reset(); // the other program ended: its lock went with it
  const auto start = clock.Now();
  ASSERT_TRUE(link.xServiceOpen());
  EXPECT_EQ(clock.Now(), start);
  EXPECT_EQ(Take(), kOpenOnFreeScanner);
  EXPECT_EQ(traces.Count(kForce), 0U);
  EXPECT_FALSE(EventFree('E')) << "the open holds the event";
  link.xServiceClose();
  EXPECT_TRUE(EventFree('E'));
}

TEST_F(Service, TheWatchdogGivesUpOnAScannerPulledOutWhileTheEventIsTaken) {
  auto holder = drives.TakeServiceEvent('E');
  // The finish polls now fail. A failed poll must not count as a finished answer, or the event
  // would be forced at 15300 ms and the watchdog would never be reached.
  device->Unplug(0);
  EXPECT_FALSE(link.xServiceOpen());
  EXPECT_EQ(clock.Now(), 60100ms) << "601 waits of 100 ms";
  EXPECT_EQ(traces.Lines(), (std::vector<std::string>{kStillRunning, kBroken0}));
  // Eleven finish polls (waits 51 .. 561), then the reconnect's probe of drive E.
  const Names names = Take();
  EXPECT_EQ(CountOf(names, "is-finish"), 11);
  EXPECT_EQ(names.back(), "probe");
  EXPECT_FALSE(link.IsOpen());
}

TEST_F(Service, TheWatchdogFollowsAScannerThatMovedAndWaitsOn) {
  // This event belongs to drive E and stays taken. The open succeeds only because the link changes
  // to F and waits for that drive's event instead.
  auto holder = drives.TakeServiceEvent('E');
  device->SetNeverFinish(true); // its finish polls never force the event
  drives.MoveScanner('E', 'F');
  // After a minute the watchdog finds the scanner on F, whose event is free.
  ASSERT_TRUE(link.xServiceOpen());
  EXPECT_EQ(link.DriveLetter(), 'F');
  EXPECT_EQ(traces.Count(kStillRunning), 1U);
  EXPECT_EQ(clock.Now(), 60100ms);
}

TEST_F(Service, AFinishedServiceThatKeepsItsLockGetsTenSecondsThenIsUnlocked) {
  device->LeaveService(true, 0);
  ASSERT_TRUE(link.xServiceOpen());
  Names expected;
  // One round each 10 ms while the service is finished but still locked: 1000 rounds make the
  // 10000 ms checked below. Only then is the lock taken away by an unlock.
  for (int i = 0; i < 1000; ++i) {
    expected.push_back("is-finish");
    expected.push_back("is-lock");
  }
  expected.insert(expected.end(), {"is-lock", "unlock", "lock"});
  EXPECT_EQ(Take(), expected);
  EXPECT_EQ(clock.Now(), 10000ms);
  EXPECT_EQ(traces.Lines(), std::vector<std::string>{kTerminate});
}

TEST_F(Service, ALockOfAServiceStillRunningIsRemovedAtOnce) {
  // The first answer reads as running, which ends the wait for the lock to go away: no time is
  // granted and the unlock follows directly.
  device->LeaveService(true, 5);
  ASSERT_TRUE(link.xServiceOpen());
  EXPECT_EQ(Take(), (Names{"is-finish", "is-lock", "unlock", "lock"}));
  EXPECT_EQ(traces.Lines(), std::vector<std::string>{kTerminate});
}

TEST_F(Service, ALockNeverGrantedFailsAfter1001TriesAndReleasesTheEvent) {
  device->SetStuckLock(true);
  EXPECT_FALSE(link.xServiceOpen());
  const Names names = Take();
  // The single unlock does not free the stuck lock, which gives the second trace line. The lock is
  // still tried 1001 times before the open fails.
  EXPECT_EQ(CountOf(names, "lock"), 1001);
  EXPECT_EQ(CountOf(names, "unlock"), 1);
  EXPECT_EQ(names.back(), "lock");
  EXPECT_EQ(traces.Lines(), (std::vector<std::string>{kTerminate, kTerminateFailed}));
  EXPECT_TRUE(EventFree('E'));
}

TEST_F(Service, TheLockLoopGivesUpWhenTheScannerIsGone) {
  // The open's queries before the lock: is-finish, is-lock, is-lock; the lock fails.
  device->Unplug(device->RequestCount() + 3);
  EXPECT_FALSE(link.xServiceOpen());
  // The names equal those of a successful open because the failed lock request is recorded too. It
  // is not repeated, unlike a lock that the scanner answers but does not grant.
  EXPECT_EQ(Take(), kOpenOnFreeScanner);
  EXPECT_EQ(traces.Lines(), std::vector<std::string>{kBroken2});
  EXPECT_TRUE(EventFree('E'));
}

TEST_F(Service, ARepliedSizeOtherThan16CountsAsNoAndIsTraced) {
  device->SetReplySize(12);
  struct Query {
    std::uint32_t (NvUSB::*call)();
    const char* trace;
  };
  const Query queries[] = {
      {&NvUSB::xServiceIsLock, "[MsdcHost] xServiceIsLock(): Size not match!\r\n"},
      {&NvUSB::xServiceIsFinish, "[MsdcHost] xServiceIsFinish(): Size not match!\r\n"},
      {&NvUSB::xServiceLock, "[MsdcHost] xServiceLock(): Size not match!\r\n"},
      {&NvUSB::xServiceUnLock, "[MsdcHost] xServiceUnLock(): Size not match!\r\n"},
  };
  // The pointers to members let one loop run the four calls, which share the same signature. The
  // traces are cleared for each, so a line can only come from the call under test.
  for (const auto& query : queries) {
    traces.Clear();
    EXPECT_EQ((link.*query.call)(), 0U) << query.trace;
    EXPECT_EQ(traces.Lines(), std::vector<std::string>{query.trace});
  }
  // A failed request is no size mismatch.
  device->Unplug();
  traces.Clear();
  EXPECT_EQ(link.xServiceIsLock(), 0U);
  EXPECT_TRUE(traces.Lines().empty());
}

TEST_F(Service, CloseGivesUpOnAServiceThatDoesNotFinishWithinAMinute) {
  ASSERT_TRUE(link.xServiceOpen());
  device->ClearRequests();
  device->SetNeverFinish(true);
  EXPECT_EQ(link.xServiceClose(), 0U);
  EXPECT_EQ(traces.Lines(), std::vector<std::string>{kCloseRunning});
  const Names names = Take();
  // 601 queries have 600 waits of 100 ms between them, hence 60000 ms. The unlock is sent even so,
  // and the result is 0 all the same.
  EXPECT_EQ(CountOf(names, "is-finish"), 601);
  EXPECT_EQ(names.back(), "unlock");
  EXPECT_EQ(clock.Now(), 60000ms);
  EXPECT_TRUE(EventFree('E'));
}

TEST_F(Service, CloseStopsWaitingWhenTheScannerIsGone) {
  ASSERT_TRUE(link.xServiceOpen());
  device->ClearRequests();
  device->SetNeverFinish(true);
  // 300 queries are answered and the 301st fails, after 300 waits of 100 ms. The close tells a
  // failed query from an unfinished service and does not use up its minute.
  device->Unplug(device->RequestCount() + 300);
  EXPECT_EQ(link.xServiceClose(), 0U);
  EXPECT_EQ(traces.Lines(), std::vector<std::string>{kNotAvailable});
  EXPECT_EQ(CountOf(Take(), "is-finish"), 301);
  EXPECT_EQ(clock.Now(), 30000ms);
  EXPECT_TRUE(EventFree('E'));
}

TEST_F(Service, GetDataGivesUpOnARequestThatDoesNotFinishWithinAMinute) {
  // The open goes through (no lock is held); the request is never finished.
  device->SetNeverFinish(true);
  std::uint32_t status = 0;
  EXPECT_FALSE(link.NvUSB_VenderCmd_GetData(0, &status, 4));
  EXPECT_EQ(traces.Lines(),
            std::vector<std::string>{
                "[MsdcHost] NvUSB_VenderCmd_GetData(): Bk still running 1 min!\r\n"});
  const Names names = Take();
  EXPECT_EQ(CountOf(names, "get-fetch 0"), 0);
  EXPECT_EQ(CountOf(names, "is-finish"), 1 + 6001);
  EXPECT_EQ(names.back(), "unlock");
  EXPECT_EQ(clock.Now(), 60000ms);
  EXPECT_TRUE(EventFree('E'));
}

// Under a deadline every wait of a command ends by it, whatever holds the service up; nothing is
// sent once it has passed, and the link's event is given back.
TEST_F(Service, EveryWaitEndsByTheDeadline) {
  const struct {
    const char* name;
    std::function<void(scansim::SimulatedScanner&)> fault;
    bool eventHeldByAnother;
  } cases[] = {
      {"another program holds the event", [](auto&) {}, true},
      {"the lock is never granted", [](auto& d) { d.SetStuckLock(true); }, false},
      {"the service never finishes", [](auto& d) { d.SetNeverFinish(true); }, false},
      {"no answer", [](auto& d) { d.SetReplyDelay(1h); }, false},
  };
  for (const auto& c : cases) {
    device->ClearFaults();
    c.fault(*device);
    const auto other = c.eventHeldByAnother ? drives.TakeServiceEvent('E') : nullptr;
    const std::chrono::milliseconds deadline = clock.Now() + 2500ms;
    link.SetDeadline(deadline);
    std::array<std::uint8_t, 4> status{};
    EXPECT_FALSE(link.NvUSB_VenderCmd_GetData(0, status.data(), 4)) << c.name;
    EXPECT_GE(clock.Now(), deadline - 100ms) << c.name;
    EXPECT_LE(clock.Now(), deadline) << c.name;
    for (const auto& request : device->Requests()) EXPECT_LT(request.time, deadline) << c.name;
    device->ClearRequests();
    EXPECT_FALSE(link.xServiceOpen()) << c.name;
    EXPECT_TRUE(device->Requests().empty()) << c.name;
    EXPECT_EQ(other == nullptr, EventFree('E')) << c.name;
  }
  // With time left, the deadline is not in the way.
  device->ClearFaults();
  link.SetDeadline(clock.Now() + 1s);
  std::array<std::uint8_t, 4> status{};
  EXPECT_TRUE(link.NvUSB_VenderCmd_GetData(0, status.data(), 4));
  link.SetDeadline(std::nullopt);
  clock.Advance(1s);
  EXPECT_TRUE(link.NvUSB_VenderCmd_GetData(0, status.data(), 4));
}

TEST_F(Service, CloseReturnsTheUnlockFlag) {
  ASSERT_TRUE(link.xServiceOpen());
  EXPECT_EQ(link.xServiceClose(), 1U);
  ASSERT_TRUE(link.xServiceOpen());
  device->SetStuckLock(true);
  EXPECT_EQ(link.xServiceClose(), 0U);
}

TEST_F(Service, GetDataStopsWaitingForTheFinishWhenTheScannerIsGone) {
  // Open (4 requests) and the get-data request go through; the first finish query does not.
  device->Unplug(device->RequestCount() + 5);
  std::uint32_t status = 0;
  EXPECT_FALSE(link.NvUSB_VenderCmd_GetData(0, &status, 4));
  // The first is-finish after get-request ends the wait in GetData without a trace; the second is
  // the close's own, and its failure gives the one trace line. The unlock is still tried.
  EXPECT_EQ(Take(), (Names{"is-finish", "is-lock", "is-lock", "lock", "get-request 0", "is-finish",
                           "is-finish", "unlock"}));
  EXPECT_EQ(traces.Lines(), std::vector<std::string>{kNotAvailable});
  EXPECT_TRUE(EventFree('E'));
}

TEST_F(Service, AFailedDataRequestClosesTheService) {
  // The open takes four requests, so set-data is the first to fail. Had it kept the event, the
  // second command would wait for it rather than fail at its first request.
  device->Unplug(device->RequestCount() + 4);
  std::uint32_t value = 3;
  EXPECT_FALSE(link.NvUSB_VenderCmd_SetData(0, &value, 4));
  EXPECT_FALSE(link.NvUSB_VenderCmd_GetData(0, &value, 4)) << "the open fails at once now";
  EXPECT_TRUE(EventFree('E'));
}

TEST_F(Service, DataCommandsLongerThan64KiBAreRefused) {
  std::vector<std::uint8_t> big(0x10001);
  // One byte over the limit. The open has already taken the event and the lock by then, so both
  // have to be given back after the refusal.
  EXPECT_FALSE(link.NvUSB_VenderCmd_GetData(1, big.data(), 0x10001));
  EXPECT_EQ(
      traces.Count(
          "[MsdcHost] xTransmitToDevice: DataTransferLength exceed DEFAULT_SIZE_BLUK_WRITE\r\n"),
      1U);
  EXPECT_TRUE(EventFree('E'));
  EXPECT_FALSE(device->Locked());
}

} // namespace
} // namespace tessavo::scanner
