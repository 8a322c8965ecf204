// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/client/SocketProtocol.h"

#include "base/ByteOrder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/socket.h>

namespace tessavo::scansim {
namespace {

constexpr std::uint8_t kRequestMagic[4] = {'T', 'S', 'Q', '1'};
constexpr std::uint8_t kReplyMagic[4] = {'T', 'S', 'R', '1'};

using Clock = std::chrono::steady_clock;

// Waits for `events` on `fd` until `deadline`; false on time-out, error or hang-up without data.
bool WaitReady(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left < 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left, 60000)));
    if (ready > 0) return (entry.revents & (events | POLLHUP)) != 0;
    if (ready < 0 && errno != EINTR) return false;
  }
}

} // namespace

std::array<std::uint8_t, kRequestHeaderSize> EncodeRequest(const WireRequest& request) {
  std::array<std::uint8_t, kRequestHeaderSize> header{};
  std::memcpy(header.data(), kRequestMagic, 4);
  std::memcpy(header.data() + 4, request.block.data(), 16);
  header[20] = request.direction;
  WriteLittleEndian32(header, 24, request.length);
  WriteLittleEndian32(header, 28, request.timeoutMs);
  return header;
}

std::optional<WireRequest> DecodeRequest(const std::uint8_t* header) {
  if (std::memcmp(header, kRequestMagic, 4) != 0) return std::nullopt;
  WireRequest request;
  std::memcpy(request.block.data(), header + 4, 16);
  request.direction = header[20];
  const std::span<const std::uint8_t> frame(header, kRequestHeaderSize);
  request.length = ReadLittleEndian32(frame, 24);
  request.timeoutMs = ReadLittleEndian32(frame, 28);
  if (request.length > kMaxWireLength) return std::nullopt;
  return request;
}

std::array<std::uint8_t, kReplyHeaderSize> EncodeReply(bool completed, std::uint32_t length) {
  std::array<std::uint8_t, kReplyHeaderSize> header{};
  std::memcpy(header.data(), kReplyMagic, 4);
  WriteLittleEndian32(header, 4, completed ? 1 : 0);
  WriteLittleEndian32(header, 8, length);
  return header;
}

std::optional<std::pair<bool, std::uint32_t>> DecodeReply(const std::uint8_t* header) {
  if (std::memcmp(header, kReplyMagic, 4) != 0) return std::nullopt;
  const std::span<const std::uint8_t> frame(header, kReplyHeaderSize);
  const std::uint32_t completed = ReadLittleEndian32(frame, 4);
  const std::uint32_t length = ReadLittleEndian32(frame, 8);
  if (completed > 1 || length > kMaxWireLength) return std::nullopt;
  return std::make_pair(completed == 1, length);
}

bool SendAll(int fd, const void* data, std::size_t size, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes += sent;
      size -= static_cast<std::size_t>(sent);
    } else if (sent < 0 && errno == EAGAIN) {
      if (!WaitReady(fd, POLLOUT, deadline)) return false;
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

bool ReceiveAll(int fd, void* data, std::size_t size, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t got = ::recv(fd, bytes, size, MSG_DONTWAIT);
    if (got > 0) {
      bytes += got;
      size -= static_cast<std::size_t>(got);
    } else if (got == 0) {
      return false;               // the other side closed
    } else if (errno == EAGAIN) { // EWOULDBLOCK is the same on Linux
      if (!WaitReady(fd, POLLIN, deadline)) return false;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

} // namespace tessavo::scansim
