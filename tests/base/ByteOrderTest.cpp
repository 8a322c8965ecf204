// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/ByteOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tessavo {
namespace {

// Checked by the compiler, so both functions must remain usable in constant expressions.
static_assert(ReadLittleEndian32(LittleEndian32Bytes(0x12345678)) == 0x12345678);

// Each value with its four bytes least significant first; the big-endian form is the reverse.
// Every number sits at an odd offset between filler bytes, which reads must ignore and writes
// must leave alone.
TEST(ByteOrder, NumbersReadAndWriteInBothOrdersAtAnyOffset) {
  const struct {
    std::uint32_t value;
    std::array<std::uint8_t, 4> little;
  } cases[] = {
      {0x00000000, {0x00, 0x00, 0x00, 0x00}}, {0x00000001, {0x01, 0x00, 0x00, 0x00}},
      {0x000000FF, {0xFF, 0x00, 0x00, 0x00}}, {0x12345678, {0x78, 0x56, 0x34, 0x12}},
      {0x80000001, {0x01, 0x00, 0x00, 0x80}}, {0xFF000000, {0x00, 0x00, 0x00, 0xFF}},
      {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  constexpr std::size_t kAt = 3;
  constexpr std::uint8_t kFill = 0xA5;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.value);
    std::array<std::uint8_t, 4> big = c.little;
    std::reverse(big.begin(), big.end());
    // Builds the expected buffer of nine bytes: three fillers, the number, two fillers. For
    // 0x12345678 in little-endian order that is A5 A5 A5 78 56 34 12 A5 A5.
    const auto framed = [&](const std::array<std::uint8_t, 4>& number) {
      std::vector<std::uint8_t> bytes(kAt + 4 + 2, kFill);
      std::copy(number.begin(), number.end(), bytes.begin() + kAt);
      return bytes;
    };

    EXPECT_EQ(ReadLittleEndian32(framed(c.little), kAt), c.value);
    EXPECT_EQ(ReadBigEndian32(framed(big), kAt), c.value);
    EXPECT_EQ(ReadLittleEndian32(c.little), c.value) << "offset 0 by default";
    EXPECT_EQ(LittleEndian32Bytes(c.value), c.little);

    std::vector<std::uint8_t> written(kAt + 4 + 2, kFill);
    WriteLittleEndian32(written, kAt, c.value);
    EXPECT_EQ(written, framed(c.little));
    // Refilling removes the little-endian bytes, so the second comparison sees only what the
    // big-endian write left.
    std::fill(written.begin(), written.end(), kFill);
    WriteBigEndian32(written, kAt, c.value);
    EXPECT_EQ(written, framed(big));
  }
}

TEST(ByteOrder, SixteenBitNumbersWriteLeastSignificantFirst) {
  std::array<std::uint8_t, 4> bytes{0xA5, 0xA5, 0xA5, 0xA5};
  WriteLittleEndian16(bytes, 1, 0xABCD);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xA5, 0xCD, 0xAB, 0xA5}));
  // This write overlaps the first: 01 replaces AB at offset 2, and 00 lands in the last byte of
  // the buffer.
  WriteLittleEndian16(bytes, 2, 0x0001);
  EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xA5, 0xCD, 0x01, 0x00}));
}

} // namespace
} // namespace tessavo
