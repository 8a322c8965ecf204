// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/NvUSBRequest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessavo::scanner {
namespace {

struct BlockCase {
  const char* name;
  NvUSBRequest request;
  CommandBlock expected;
};

NvUSBRequest Make(std::uint8_t opcode, std::uint8_t direction, std::uint32_t length,
                  std::uint32_t address, std::uint32_t argument, std::uint16_t extra = 0) {
  NvUSBRequest request;
  request.opcode = opcode;
  request.direction = direction;
  request.length = length;
  request.address = address;
  request.argument = argument;
  request.extra = extra;
  return request;
}

// In "memory read" the length 0x10000 fills bytes 6 to 9 as 00 01 00 00, while in "service query"
// the argument 0x4FF fills bytes 10 to 13 as FF 04 00 00.
TEST(CommandBlock, MixesBigEndianAddressAndLengthWithLittleEndianArgument) {
  const BlockCase cases[] = {
      {"service query FF 04",
       Make(0xC5, kDataIn, 16, 0, 0x4FF),
       {0xC5, 0x07, 0, 0, 0, 0, 0, 0, 0, 0x10, 0xFF, 0x04, 0, 0, 0, 0}},
      {"memory read",
       Make(0xC3, kDataIn, 0x10000, 0x1234, 0),
       {0xC3, 0x07, 0, 0, 0x12, 0x34, 0, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"every field",
       Make(0xC5, kDataOut, 0x01020304, 0xA1B2C3D4, 0x11223344, 0x5566),
       {0xC5, 0x07, 0xA1, 0xB2, 0xC3, 0xD4, 0x01, 0x02, 0x03, 0x04, 0x44, 0x33, 0x22, 0x11, 0x66,
        0x55}},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildCommandBlock(c.request), c.expected) << c.name;
}

// Class, sub-command and number must land in bytes 10, 11 and 12 in that order, so the class is
// the argument's lowest byte.
TEST(CommandBlock, VendorArgumentsReadAsClassSubCommandNumber) {
  EXPECT_EQ(BuildCommandBlock(Make(0xC5, kDataIn, 4, 0, VendorArgument(0x02, 0x02, 3))),
            (CommandBlock{0xC5, 0x07, 0, 0, 0, 0, 0, 0, 0, 4, 0x02, 0x02, 0x03, 0, 0, 0}));
}

TEST(CommandBlock, ProbeAsksForTheFourByteSignatureIntoAZeroedAnswer) {
  // Starts non-zero so that the clearing done by ProbeRequest shows.
  ProbeAnswer answer = {1, 2, 3, 4};
  const NvUSBRequest probe = ProbeRequest(answer);
  EXPECT_EQ(answer, (ProbeAnswer{0, 0, 0, 0}));
  EXPECT_EQ(probe.data, answer.data());
  EXPECT_EQ(probe.direction, kDataIn);
  EXPECT_EQ(BuildCommandBlock(probe),
            (CommandBlock{0xC5, 0x07, 0, 0, 0, 0, 0, 0, 0, 0x04, 0xFF, 0x02, 0, 0, 0, 0}));
  // "NOVA" is 0x41564F4E read little-endian.
  EXPECT_EQ(kScannerSignature[0] | kScannerSignature[1] << 8 | kScannerSignature[2] << 16 |
                kScannerSignature[3] << 24,
            0x41564F4E);
}

} // namespace
} // namespace tessavo::scanner
