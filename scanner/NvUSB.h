// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/Clock.h"
#include "scanner/DriveSystem.h"
#include "scanner/NvUSBRequest.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace tessavo::scanner {

// The link to one scanner drive: its raw volume, the service event of its letter, and the vendor
// protocol spoken over them. One object per drive letter lives in NvUSBTable for the whole run.
// Every call blocks until the device answers (up to the timeout per request; a service may wait
// about a minute for another program). Not thread-safe: one thread drives one object.
// Failures are reported by false or 0 and the link's trace lines, never by exceptions.
class NvUSB {
public:
  // Unbound: no volume, no event, letter ' ', timeout 15 s, available. The drive system and the
  // clock must outlive the object.
  NvUSB(DriveSystem& drives, Clock& clock);
  // Closes the volume and the event.
  virtual ~NvUSB();
  NvUSB(const NvUSB&) = delete;
  NvUSB& operator=(const NvUSB&) = delete;

  // --- Transport ---
  // Sends one request through the volume. False at once (nothing sent, available unchanged) when
  // no volume is open or a data transfer is longer than 64 KiB; otherwise the result of the
  // request, which also becomes the available flag.
  bool xTransmitToDevice(NvUSBRequest& request);

  // --- Discovery ---
  // Opens drive `letter` ('A'..'Z', removable only), probes it for the scanner's signature and
  // binds this object to it. False, with no volume open, when it is not a scanner.
  bool xOpenDrive(char letter);
  // Binds this object to the first removable drive, whatever its letter, that answers the probe.
  // False, with no volume open, when none does.
  bool xReconnect();

  // --- Service ---
  // Single service queries: the reply's flag, or 0 when the request failed or the reply's size
  // word is not 16 (traced).
  std::uint32_t xServiceIsLock();
  std::uint32_t xServiceIsFinish();
  std::uint32_t xServiceLock();
  std::uint32_t xServiceUnLock();
  // Takes the service: the event of the letter (or forces it from a program that left it
  // behind), then the device lock. True with the service taken; false with the event released.
  bool xServiceOpen();
  // Waits until the device reports the service finished, unlocks it and releases the event.
  // Returns the unlock flag, or 0 when the device went away or did not finish within a minute
  // (traced; it is unlocked and the event released all the same).
  std::uint32_t xServiceClose();

  // --- Commands ---
  // Get-data command `command` into `data` (`length` at most 64 KiB) inside one service. True
  // when the data was fetched; false also when the device did not finish the request within a
  // minute (traced).
  bool NvUSB_VenderCmd_GetData(std::uint8_t command, void* data, std::uint32_t length);
  // Sends `length` bytes of `data` as set-data command `command` inside one service; returns
  // after the device reports the service finished. True when the data was sent.
  bool NvUSB_VenderCmd_SetData(std::uint8_t command, const void* data, std::uint32_t length);
  // Reads `length` bytes of device memory at `address` into `buffer` in transfers of at most
  // 64 KiB, outside any service. True when all of it was read; on failure what was read so far
  // stays in the buffer.
  bool xReadDeviceMemory(std::uint32_t address, std::uint32_t length, void* buffer);

  // --- Time limit ---
  // Every wait of the link ends by `deadline` (clock time; nothing: no limit, as built): each
  // request's time-out and each wait for the service event is cut to the time left, and once it
  // has passed no request is sent: it fails and the link is not available, so every loop gives up
  // as for a scanner gone away. A service held then is left for the next program to end, as one
  // left by a program that died. The one call that may come from another thread: a deadline of
  // now makes a link busy on its own thread give up at its next request or wait step (100 ms at
  // most); a request already sent still runs to its time-out.
  void SetDeadline(std::optional<std::chrono::milliseconds> deadline);

  // --- State ---
  char DriveLetter() const { return driveLetter_; }
  bool IsOpen() const { return device_ != nullptr; }
  bool HasEvent() const { return event_ != nullptr; }
  bool Available() const { return available_; }
  // Pass-through time-out of every request, in seconds.
  std::uint32_t Timeout() const { return timeout_; }

private:
  struct QueryReply;
  QueryReply Query(std::uint8_t query);
  std::uint32_t SingleQuery(std::uint8_t query, const char* sizeMismatchTrace);
  bool ProbeOpenVolume();
  void BindEvent(char letter);
  bool WaitEvent();
  // True once the deadline has passed.
  bool OutOfTime() const;
  void SignalEvent();
  // Gives up a service the device does not finish: unlocks it and releases the event.
  void AbandonService();
  void CloseDevice();

  DriveSystem& drives_;
  Clock& clock_;
  char driveLetter_ = ' ';
  std::unique_ptr<ScsiVolume> device_;
  std::unique_ptr<ServiceEvent> event_;
  std::uint32_t timeout_ = 15;
  bool available_ = true;
  // The deadline in clock milliseconds; kNoDeadline: none.
  static constexpr std::int64_t kNoDeadline = INT64_MAX;
  std::atomic<std::int64_t> deadline_{kNoDeadline};
  std::optional<std::chrono::milliseconds> Deadline() const;
};

} // namespace tessavo::scanner
