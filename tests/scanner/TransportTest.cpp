// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/scanner/LinkFixture.h"

#include <vector>

namespace tessavo::scanner {
namespace {

constexpr const char* kTooLong =
    "[MsdcHost] xTransmitToDevice: DataTransferLength exceed DEFAULT_SIZE_BLUK_WRITE\r\n";

// The request keeps a bare pointer into the buffer, so the vector must outlive it and must not be
// resized. No address is set, and the read starts at 0.
NvUSBRequest MemoryRead(std::vector<std::uint8_t>& buffer) {
  NvUSBRequest request;
  request.opcode = kMemoryReadOpcode;
  request.direction = kDataIn;
  request.data = buffer.data();
  request.length = static_cast<std::uint32_t>(buffer.size());
  return request;
}

using Transport = LinkFixture;

TEST_F(Transport, SendsUpTo64KiBAndRefusesMoreWithoutReachingTheDevice) {
  auto& device = drives.AddScanner('E');
  device.WriteMemory(0, std::vector<std::uint8_t>(0x10000, 7));
  NvUSB link(drives, clock);
  Bind(link, 'E');

  std::vector<std::uint8_t> exact(0x10000);
  NvUSBRequest fits = MemoryRead(exact);
  EXPECT_TRUE(link.xTransmitToDevice(fits));
  EXPECT_EQ(exact.front(), 7);
  EXPECT_EQ(traces.Count(kTooLong), 0U);

  std::vector<std::uint8_t> over(0x10001);
  NvUSBRequest tooLong = MemoryRead(over);
  EXPECT_FALSE(link.xTransmitToDevice(tooLong));
  EXPECT_EQ(traces.Count(kTooLong), 1U);
  // The refusal says nothing about the scanner, so it still counts as available.
  EXPECT_TRUE(link.Available());
  EXPECT_EQ(device.RequestNames(), std::vector<std::string>{"read 0x0+65536"});
}

TEST_F(Transport, WithoutAVolumeNothingIsSentAndAvailabilityStays) {
  NvUSB link(drives, clock);
  std::vector<std::uint8_t> buffer(16);
  NvUSBRequest request = MemoryRead(buffer);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.xTransmitToDevice(request));
  EXPECT_TRUE(link.Available());
}

TEST_F(Transport, AvailableFollowsTheLastRequest) {
  auto& device = drives.AddScanner('E');
  device.WriteMemory(0, std::vector<std::uint8_t>(4, 1));
  NvUSB link(drives, clock);
  Bind(link, 'E');
  std::vector<std::uint8_t> buffer(4);
  NvUSBRequest request = MemoryRead(buffer);

  device.Unplug(0);
  EXPECT_FALSE(link.xTransmitToDevice(request));
  EXPECT_FALSE(link.Available());

  // The same request works again on the same link, without a new Bind.
  device.ClearFaults();
  EXPECT_TRUE(link.xTransmitToDevice(request));
  EXPECT_TRUE(link.Available());
}

TEST_F(Transport, ARequestWithoutAnAnswerFailsAfterTheTimeOut) {
  auto& device = drives.AddScanner('E');
  NvUSB link(drives, clock);
  Bind(link, 'E');
  // The delay has to be longer than link.Timeout(), which counts in seconds; otherwise the answer
  // would arrive in time.
  device.SetReplyDelay(std::chrono::seconds(20));
  std::vector<std::uint8_t> buffer(4);
  NvUSBRequest request = MemoryRead(buffer);
  const auto before = clock.Now();
  EXPECT_FALSE(link.xTransmitToDevice(request));
  EXPECT_EQ(clock.Now() - before, std::chrono::seconds(link.Timeout()));
  EXPECT_FALSE(link.Available());
}

} // namespace
} // namespace tessavo::scanner
