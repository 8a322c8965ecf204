// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/Clock.h"
#include "scanner/ServiceEvent.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace tessavo::scanner {

// A service event shared between processes as an advisory lock (flock) on a file: holding the
// lock is holding the event, and a holder that dies gives it back. Waiting polls a try-lock
// through the clock until the limit passes. Waiters mark themselves with a shared lock on a
// second file ("<name>.wait"), and nobody takes the event past them: a program that runs one
// command after the other cannot starve another that waits.
class LockFileEvent final : public ServiceEvent {
public:
  // Opens the file `name` in `folder`, creating it readable and writable by every user when it
  // does not exist yet. Never follows a symbolic link and accepts only a regular file. Null when
  // the file cannot be opened.
  static std::unique_ptr<LockFileEvent> Open(const std::filesystem::path& folder,
                                             const std::string& name, Clock& clock);
  // Open() in the first of ServiceEventFolders() where it can be opened.
  static std::unique_ptr<LockFileEvent> OpenSystemWide(const std::string& name, Clock& clock);

  ~LockFileEvent() override;
  LockFileEvent(const LockFileEvent&) = delete;
  LockFileEvent& operator=(const LockFileEvent&) = delete;

  bool Wait(std::chrono::milliseconds limit) override;
  void Signal() override;

private:
  LockFileEvent(int fd, int waitFd, Clock& clock) : fd_(fd), waitFd_(waitFd), clock_(clock) {}
  bool TryLock();
  bool OthersWaiting();

  int fd_;
  int waitFd_;
  Clock& clock_;
  bool held_ = false;
};

// The folders the service events of every program on the machine live in, in the order they
// are tried: /run/lock, else /tmp. Fixed, so that every program finds the same files.
std::vector<std::filesystem::path> ServiceEventFolders();

// The name of the service event of drive `letter`: "NVUSB_EVENT_" followed by the letter.
std::string ServiceEventName(char letter);

} // namespace tessavo::scanner
