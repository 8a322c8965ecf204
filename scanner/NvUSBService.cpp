// SPDX-License-Identifier: GPL-3.0-or-later
// The vendor service protocol of NvUSB: service queries, taking and giving back the service,
// the two data commands and the device memory read.
#include "base/ByteOrder.h"
#include "base/Trace.h"
#include "scanner/NvUSB.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tessavo::scanner {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kEventWait{100};
constexpr int kWatchdogWaits = 600;
constexpr int kFinishPollEvery = 50;
constexpr int kFinishedToForce = 3;
constexpr int kFinishedLockedRetries = 1000;
constexpr int kLockTries = 1001;
constexpr milliseconds kRetryPause{10};
constexpr milliseconds kClosePause{100};
// A device that keeps answering without ever finishing its service is given a minute, as the
// open's watchdog gives a holder of the event: 601 finish polls 100 ms apart in the close, 6001
// polls 10 ms apart while a get-data waits for its data.
constexpr int kClosePolls = 601;
constexpr int kGetDataFinishPolls = 6001;

std::uint32_t Word(const std::array<std::uint8_t, 16>& reply, std::size_t index) {
  return ReadLittleEndian32(reply, index * 4);
}

} // namespace

struct NvUSB::QueryReply {
  bool completed = false;
  std::uint32_t size = 0;
  std::uint32_t flag = 0;
  bool SizeMismatch() const { return completed && size != kServiceReplySize; }
  bool Yes() const { return completed && size == kServiceReplySize && flag != 0; }
};

NvUSB::QueryReply NvUSB::Query(std::uint8_t query) {
  std::array<std::uint8_t, 16> reply{};
  NvUSBRequest request = VendorRequest(kDataIn, VendorArgument(kServiceClass, query), reply.data(),
                                       static_cast<std::uint32_t>(reply.size()));
  QueryReply result;
  result.completed = xTransmitToDevice(request);
  result.size = Word(reply, 0);
  result.flag = Word(reply, 2);
  return result;
}

std::uint32_t NvUSB::SingleQuery(std::uint8_t query, const char* sizeMismatchTrace) {
  const QueryReply reply = Query(query);
  if (!reply.completed) return 0;
  if (reply.SizeMismatch()) {
    Trace(sizeMismatchTrace);
    return 0;
  }
  return reply.flag;
}

std::uint32_t NvUSB::xServiceIsLock() {
  return SingleQuery(kQueryIsLock, "[MsdcHost] xServiceIsLock(): Size not match!\r\n");
}

std::uint32_t NvUSB::xServiceIsFinish() {
  return SingleQuery(kQueryIsFinish, "[MsdcHost] xServiceIsFinish(): Size not match!\r\n");
}

std::uint32_t NvUSB::xServiceLock() {
  return SingleQuery(kQueryLock, "[MsdcHost] xServiceLock(): Size not match!\r\n");
}

std::uint32_t NvUSB::xServiceUnLock() {
  return SingleQuery(kQueryUnLock, "[MsdcHost] xServiceUnLock(): Size not match!\r\n");
}

bool NvUSB::WaitEvent() {
  // Without an event (its lock file could not be opened anywhere) there is nobody to exclude:
  // the service goes on at once rather than waiting for a force.
  if (event_ == nullptr) return true;
  milliseconds limit = kEventWait;
  if (const auto deadline = Deadline())
    limit = std::clamp(*deadline - clock_.Now(), milliseconds(0), kEventWait);
  return event_->Wait(limit);
}

void NvUSB::SignalEvent() {
  if (event_ != nullptr) event_->Signal();
}

bool NvUSB::xServiceOpen() {
  // 1. The event. A program that took it and never gave it back is noticed by the device
  // reporting its service finished three polls in a row; a scanner gone away, by the watchdog.
  int watchdog = kWatchdogWaits;
  int pollCountdown = kFinishPollEvery;
  int finished = 0;
  while (!WaitEvent()) {
    if (OutOfTime()) {
      SignalEvent();
      return false;
    }
    if (watchdog == 0) {
      Trace("[MsdcHost] xServiceOpen(): Bk still running 1 min!\r\n");
      watchdog = kWatchdogWaits;
      if (!xReconnect()) {
        Trace("[MsdcHost] xServiceOpen(): Connect is broken! - 0\r\n");
        SignalEvent();
        return false;
      }
    } else {
      --watchdog;
    }
    if (pollCountdown == 0) {
      pollCountdown = kFinishPollEvery;
      if (xServiceIsFinish() != 0) {
        if (++finished == kFinishedToForce) {
          Trace("[MsdcHost] xServiceOpen: Maybe some AP is broken, Force Event is Signal.\r\n");
          break;
        }
      } else {
        finished = 0;
      }
    } else {
      --pollCountdown;
    }
  }

  // 2. An earlier service that has finished but still holds the lock gets time to unlock.
  for (int retry = 0; retry < kFinishedLockedRetries; ++retry) {
    if (xServiceIsFinish() == 0) break;
    if (xServiceIsLock() == 0) break;
    clock_.Sleep(kRetryPause);
  }

  // 3. A lock still held now belongs to nobody alive.
  if (xServiceIsLock() != 0) {
    Trace("[MsdcHost] xServiceOpen: Maybe some AP is broken, Terminate last service.\r\n");
    xServiceUnLock();
  }

  // 4. The device lock.
  for (int attempt = 1;; ++attempt) {
    if (xServiceLock() != 0) return true;
    if (attempt == kLockTries) {
      Trace("[MsdcHost] xServiceOpen: Terminate last service is failed!\r\n");
      SignalEvent();
      return false;
    }
    if (!available_) {
      Trace("[MsdcHost] xServiceOpen(): Connect is broken! - 2\r\n");
      SignalEvent();
      return false;
    }
    clock_.Sleep(kRetryPause);
  }
}

void NvUSB::AbandonService() {
  xServiceUnLock();
  SignalEvent();
}

std::uint32_t NvUSB::xServiceClose() {
  for (int polls = 1;; ++polls) {
    if (xServiceIsFinish() != 0) {
      const std::uint32_t unlocked = xServiceUnLock();
      SignalEvent();
      return unlocked;
    }
    if (!available_) {
      Trace("[MsdcHost] xServiceClose(): Device is not available!\r\n");
      AbandonService();
      return 0;
    }
    // Stuck firmware must not hold the calling thread (the window's) for ever: give the service
    // up; the next open finds the lock left behind and ends it.
    if (polls == kClosePolls) {
      Trace("[MsdcHost] xServiceClose(): Bk still running 1 min!\r\n");
      AbandonService();
      return 0;
    }
    clock_.Sleep(kClosePause);
  }
}

bool NvUSB::NvUSB_VenderCmd_GetData(std::uint8_t command, void* data, std::uint32_t length) {
  if (!xServiceOpen()) return false;
  NvUSBRequest request =
      VendorRequest(kDataIn, VendorArgument(kDataClass, kGetDataRequest, command), data, length);
  if (!xTransmitToDevice(request)) {
    xServiceClose();
    return false;
  }
  for (int polls = 1; xServiceIsFinish() == 0; ++polls) {
    if (!available_) {
      xServiceClose();
      return false;
    }
    if (polls == kGetDataFinishPolls) {
      // Closing would only wait another minute for the same device.
      Trace("[MsdcHost] NvUSB_VenderCmd_GetData(): Bk still running 1 min!\r\n");
      AbandonService();
      return false;
    }
    clock_.Sleep(kRetryPause);
  }
  request.argument = VendorArgument(kDataClass, kGetDataFetch, command);
  const bool fetched = xTransmitToDevice(request);
  xServiceClose();
  return fetched;
}

bool NvUSB::NvUSB_VenderCmd_SetData(std::uint8_t command, const void* data, std::uint32_t length) {
  if (!xServiceOpen()) return false;
  // The transport only reads from the buffer of a data-out request.
  NvUSBRequest request = VendorRequest(kDataOut, VendorArgument(kDataClass, kSetData, command),
                                       const_cast<void*>(data), length);
  const bool sent = xTransmitToDevice(request);
  xServiceClose();
  return sent;
}

bool NvUSB::xReadDeviceMemory(std::uint32_t address, std::uint32_t length, void* buffer) {
  if (device_ == nullptr) return false;
  auto* out = static_cast<std::uint8_t*>(buffer);
  NvUSBRequest request;
  request.opcode = kMemoryReadOpcode;
  request.direction = kDataIn;

  // The device reads whole words at word addresses: an unaligned start goes through a scratch
  // word, and so does a last odd byte (as a 2-byte read).
  if (address % 4 != 0) {
    std::array<std::uint8_t, 4> scratch{};
    request.address = address & ~3U;
    request.data = scratch.data();
    request.length = 4;
    if (!xTransmitToDevice(request)) return false;
    const std::uint32_t offset = address % 4;
    const std::uint32_t count = std::min(4 - offset, length);
    if (count != 0) std::memcpy(out, scratch.data() + offset, count);
    address += count;
    out += count;
    length -= count;
  }
  // Chunks as long as the disk takes in one transfer (never beyond the link's 64 KiB), in whole
  // words so that every chunk after the first still starts at a word address.
  std::uint32_t limit = device_->MaxTransferBytes();
  if (limit == 0 || limit > kMaxTransferLength) limit = kMaxTransferLength;
  limit = std::max<std::uint32_t>(limit & ~3U, 4);
  while (length >= 2) {
    const std::uint32_t chunk = std::min(length, limit);
    request.address = address;
    request.data = out;
    request.length = chunk;
    if (!xTransmitToDevice(request)) return false;
    address += chunk;
    out += chunk;
    length -= chunk;
  }
  if (length == 1) {
    std::array<std::uint8_t, 2> scratch{};
    request.address = address;
    request.data = scratch.data();
    request.length = 2;
    if (!xTransmitToDevice(request)) return false;
    out[0] = scratch[0];
  }
  return true;
}

} // namespace tessavo::scanner
