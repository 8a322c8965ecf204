// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

// Fixed-size numbers in byte buffers, whatever the host's byte order. The device's words, the
// block headers, the simulated scanner's socket frames and the window placement record are
// little-endian; the command block's address and length are big-endian. `at` is the offset of
// the number's first byte; the buffer must hold the whole number there.
namespace tessavo {

constexpr std::uint32_t ReadLittleEndian32(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  assert(at <= bytes.size() && bytes.size() - at >= 4);
  return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
         std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

constexpr std::uint32_t ReadBigEndian32(std::span<const std::uint8_t> bytes, std::size_t at = 0) {
  assert(at <= bytes.size() && bytes.size() - at >= 4);
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

constexpr void WriteLittleEndian16(std::span<std::uint8_t> bytes, std::size_t at,
                                   std::uint16_t value) {
  assert(at <= bytes.size() && bytes.size() - at >= 2);
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr void WriteLittleEndian32(std::span<std::uint8_t> bytes, std::size_t at,
                                   std::uint32_t value) {
  assert(at <= bytes.size() && bytes.size() - at >= 4);
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

constexpr void WriteBigEndian32(std::span<std::uint8_t> bytes, std::size_t at,
                                std::uint32_t value) {
  assert(at <= bytes.size() && bytes.size() - at >= 4);
  for (std::size_t i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// The four bytes of `value`, least significant first.
constexpr std::array<std::uint8_t, 4> LittleEndian32Bytes(std::uint32_t value) {
  std::array<std::uint8_t, 4> bytes{};
  WriteLittleEndian32(bytes, 0, value);
  return bytes;
}

} // namespace tessavo
