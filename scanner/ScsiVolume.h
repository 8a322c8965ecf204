// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstdint>

namespace tessavo::scanner {

// The 16-byte SCSI command block as it travels to the device.
using CommandBlock = std::array<std::uint8_t, 16>;

// Transfer direction of a request, as the link's request record carries it.
inline constexpr std::uint8_t kDataOut = 0; // host to device
inline constexpr std::uint8_t kDataIn = 1;  // device to host

// One open drive that takes SCSI pass-through requests: the transport beneath `NvUSB`.
// It only moves a command block and data; it knows nothing of the vendor protocol.
class ScsiVolume {
public:
  virtual ~ScsiVolume() = default;

  // Sends `block` and moves `length` bytes into (kDataIn) or out of (kDataOut) `data`; any other
  // direction moves no data. Waits at most `timeout`. True when the request completed, which says
  // nothing about whether the device accepted the command: callers judge the reply's content.
  virtual bool Transmit(const CommandBlock& block, std::uint8_t direction, void* data,
                        std::uint32_t length, std::chrono::milliseconds timeout) = 0;

  // The most bytes the disk takes in one transfer, as the system reports it; 0 when it does not
  // say. Some USB bridges take less than the link's own limit of 64 KiB.
  virtual std::uint32_t MaxTransferBytes() const { return 0; }
};

} // namespace tessavo::scanner
