// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Format.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <string>

namespace tessavo {
namespace {

// Lengths around the stack buffer the formatting tries first, and far beyond it: nothing is cut.
TEST(Format, TextsOfAnyLengthComeOutWhole) {
  for (const std::size_t length : {0u, 1u, 254u, 255u, 256u, 257u, 3000u}) {
    const std::string text(length, 'x');
    EXPECT_EQ(Format("%s", text.c_str()), text) << length;
    EXPECT_EQ(Format("<%s>", text.c_str()), "<" + text + ">") << length;
  }
}

TEST(Format, ArgumentsFormatAsPrintfDoes) {
  EXPECT_EQ(Format("Get Data size mismatch %d != %d\r\n", 16, 12),
            "Get Data size mismatch 16 != 12\r\n");
  EXPECT_EQ(Format("read 0x%x+%u", 0x1000u, 512u), "read 0x1000+512");
  EXPECT_EQ(Format("%" PRIu32 " x %" PRIu32, std::uint32_t{4294967295u}, std::uint32_t{0}),
            "4294967295 x 0");
  EXPECT_EQ(Format("opcode 0x%02x", 7u), "opcode 0x07");
  EXPECT_EQ(Format("%s", ""), "");
}

} // namespace
} // namespace tessavo
