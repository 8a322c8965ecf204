// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/ScsiVolume.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

// The wire between a simulated drive's socket and its clients: one request, one reply, in turn.
// Request: "TSQ1", the 16-byte command block, direction, 3 zero bytes, length and time-out in ms
// (little-endian 32-bit), then `length` data bytes when the direction is out. Reply: "TSR1",
// completed (0 or 1), the number of data bytes that follow (the request's length for data in,
// else 0), then those bytes.
namespace tessavo::scansim {

inline constexpr std::size_t kRequestHeaderSize = 32;
inline constexpr std::size_t kReplyHeaderSize = 12;
// No request carries more than the link's largest transfer.
inline constexpr std::uint32_t kMaxWireLength = 0x10000;

struct WireRequest {
  scanner::CommandBlock block{};
  std::uint8_t direction = 0;
  std::uint32_t length = 0;
  std::uint32_t timeoutMs = 0;
};

std::array<std::uint8_t, kRequestHeaderSize> EncodeRequest(const WireRequest& request);
// Empty when the bytes are no request header or announce more than kMaxWireLength.
std::optional<WireRequest> DecodeRequest(const std::uint8_t* header);

std::array<std::uint8_t, kReplyHeaderSize> EncodeReply(bool completed, std::uint32_t length);
// Empty when the bytes are no reply header. `length` is the data length announced.
std::optional<std::pair<bool, std::uint32_t>> DecodeReply(const std::uint8_t* header);

// Writes or reads exactly `size` bytes on a socket, waiting at most `limit` for the whole.
bool SendAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds limit);
bool ReceiveAll(int fd, void* data, std::size_t size, std::chrono::milliseconds limit);

} // namespace tessavo::scansim
