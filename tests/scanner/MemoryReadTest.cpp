// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/scanner/LinkFixture.h"

namespace tessavo::scanner {
namespace {

using Names = std::vector<std::string>;

class MemoryRead : public LinkFixture {
protected:
  void SetUp() override {
    device = &drives.AddScanner('E');
    memory.resize(0x30000);
    // The i / 251 term keeps the pattern from repeating every 256 bytes: 0x10000 bytes further on
    // the values differ by 5 or 6, so a piece stored 64 KiB off is noticed.
    for (std::size_t i = 0; i < memory.size(); ++i)
      memory[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
    device->WriteMemory(0, memory);
    Bind(link, 'E');
  }

  scansim::SimulatedScanner* device = nullptr;
  NvUSB link{drives, clock};
  std::vector<std::uint8_t> memory;
};

TEST_F(MemoryRead, SplitsReadsAtWordsAndAt64KiB) {
  struct Case {
    std::uint32_t address;
    std::uint32_t length;
    Names requests;
  };
  // An unaligned start costs a whole word first: 0x1001+65540 takes 3 bytes from the word at
  // 0x1000, then 65536, and the 1 byte left is asked for as 2. Five bytes still go out as 5.
  const Case cases[] = {
      {0x1001, 7, {"read 0x1000+4", "read 0x1004+4"}},
      {0x1003, 1, {"read 0x1000+4"}},
      {0x1002, 1, {"read 0x1000+4"}},
      {0x1000, 65538, {"read 0x1000+65536", "read 0x11000+2"}},
      {0x1000, 65537, {"read 0x1000+65536", "read 0x11000+2"}},
      {0x1000, 0x10000, {"read 0x1000+65536"}},
      {0x1000, 5, {"read 0x1000+5"}},
      {0x1000, 1, {"read 0x1000+2"}},
      {0x1001, 65540, {"read 0x1000+4", "read 0x1004+65536", "read 0x11004+2"}},
  };
  for (const auto& c : cases) {
    device->ClearRequests();
    // One guard byte behind the asked length shows that nothing beyond it is written.
    std::vector<std::uint8_t> buffer(c.length + 1, 0xEE);
    ASSERT_TRUE(link.xReadDeviceMemory(c.address, c.length, buffer.data()));
    EXPECT_EQ(device->RequestNames(), c.requests) << c.address << "+" << c.length;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end() - 1, memory.begin() + c.address))
        << c.address << "+" << c.length;
    EXPECT_EQ(buffer.back(), 0xEE) << c.address << "+" << c.length;
  }
}

// A USB bridge that takes less than 64 KiB per transfer refuses longer ones: reads are split to
// what the disk reports, in whole words; a larger or unreported limit keeps 64 KiB.
TEST_F(MemoryRead, SplitsReadsToWhatTheDiskTakes) {
  struct Case {
    std::uint32_t maxTransfer;
    std::uint32_t address;
    std::uint32_t length;
    Names requests;
  };
  // A limit of 6 is cut down to 4, so 10 bytes travel as 4, 4 and 2.
  const Case cases[] = {
      {0x4000, 0x1000, 40000, {"read 0x1000+16384", "read 0x5000+16384", "read 0x9000+7232"}},
      {0x4000, 0x1003, 0x4002, {"read 0x1000+4", "read 0x1004+16384", "read 0x5004+2"}},
      {6, 0x1000, 10, {"read 0x1000+4", "read 0x1004+4", "read 0x1008+2"}},
      {0x20000, 0x1000, 0x18000, {"read 0x1000+65536", "read 0x11000+32768"}},
      {0, 0x1000, 0x18000, {"read 0x1000+65536", "read 0x11000+32768"}},
  };
  for (const auto& c : cases) {
    scansim::SimulatedScannerOptions options;
    options.maxTransferBytes = c.maxTransfer;
    auto& bridged = drives.AddScanner('G', options);
    bridged.WriteMemory(0, memory);
    NvUSB bridgedLink(drives, clock);
    Bind(bridgedLink, 'G');
    std::vector<std::uint8_t> buffer(c.length, 0);
    ASSERT_TRUE(bridgedLink.xReadDeviceMemory(c.address, c.length, buffer.data())) << c.maxTransfer;
    EXPECT_EQ(bridged.RequestNames(), c.requests) << c.maxTransfer;
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), memory.begin() + c.address))
        << c.maxTransfer;
  }
}

TEST_F(MemoryRead, TakesNoServiceAndStopsAtTheFirstFailure) {
  std::vector<std::uint8_t> buffer(0x18000, 0);
  // One more request gets through, then the device fails. The failed second read is recorded as
  // well, and no lock or finish query stands among the names.
  device->Unplug(device->RequestCount() + 1);
  EXPECT_FALSE(link.xReadDeviceMemory(0, 0x18000, buffer.data()));
  EXPECT_EQ(device->RequestNames(), (Names{"read 0x0+65536", "read 0x10000+32768"}));
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 0x10000, memory.begin()))
      << "what was read stays";
}

TEST_F(MemoryRead, NeedsAnOpenVolume) {
  NvUSB unbound(drives, clock);
  std::uint8_t byte = 0;
  EXPECT_FALSE(unbound.xReadDeviceMemory(0, 1, &byte));
  // Binding the fixture's own link leaves no request behind, so an entry here could only come from
  // the unbound read.
  EXPECT_TRUE(device->RequestNames().empty());
}

} // namespace
} // namespace tessavo::scanner
