// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scan/LinkRunner.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace tessavo {

// The window's scanner thread: runs the link's requests one after another, so that a scanner or
// a service lock that does not answer holds this thread and never the window's. Finished
// requests wait for the owner's thread, which `wake` (called from the scanner thread, and only
// when there was nothing waiting before) must ask to call Deliver soon, without blocking.
class ScannerThread final : public LinkRunner {
public:
  // `cancel` (may be empty) is called by Stop, from the owner's thread, before it waits: it
  // makes the link's waits give up (the link table's deadline set to now).
  explicit ScannerThread(std::function<void()> wake, std::function<void()> cancel = {});
  // Stops as Stop does, with the bound kStopBound.
  ~ScannerThread() override;
  ScannerThread(const ScannerThread&) = delete;
  ScannerThread& operator=(const ScannerThread&) = delete;

  // How long the program's end waits for a request in progress.
  static constexpr std::chrono::milliseconds kStopBound{300};

  void Run(std::function<void()> work, std::function<void()> done) override;
  std::chrono::milliseconds Waiting() const override;

  // Runs the completions of the requests finished so far, oldest first (the owner's thread).
  void Deliver();
  // No request starts any more and no completion runs; the link is cancelled. Waits at most
  // `bound` for the request in progress: true when the thread has ended, false when it was left
  // to end on its own (a request held in the kernel, which no cancel reaches; it then touches
  // nothing but the link objects, which the program must keep until its end: see Abandoned).
  bool Stop(std::chrono::milliseconds bound = kStopBound);
  // True once any scanner thread was left running by Stop: the program must then end without
  // destroying the link objects (std::_Exit once its settings are written).
  static bool Abandoned();

private:
  struct State;
  static void Loop(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::function<void()> cancel_;
  std::thread thread_;
};

} // namespace tessavo
