// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/NvUSBRequest.h"
#include "scanner/VirtualClock.h"
#include "scansim/usbip/Bytes.h"
#include "scansim/usbip/FatMedium.h"
#include "scansim/usbip/MassStorage.h"
#include "scansim/usbip/UsbIpServer.h"
#include "scansim/usbip/UsbIpService.h"
#include "scansim/usbip/UsbIpWire.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessavo::scansim::usbip {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// --- The wire ---

TEST(UsbIpWireTest, ImportReplyCarriesTheDeviceOrRefuses) {
  ExportedDevice device = ScannerDevice();
  const Bytes reply = EncodeImportReply(&device);
  ASSERT_EQ(reply.size(), 8u + 256 + 32 + 24);
  EXPECT_EQ(GetBe16(&reply[0]), 0x0111);
  EXPECT_EQ(GetBe16(&reply[2]), 0x0003);
  EXPECT_EQ(GetBe32(&reply[4]), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(&reply[8 + 256]), "1-1");
  const std::uint8_t* numbers = &reply[8 + 288];
  EXPECT_EQ(GetBe32(numbers), 1u);     // bus
  EXPECT_EQ(GetBe32(numbers + 4), 2u); // device: devid 65538 for vhci's attach
  EXPECT_EQ(GetBe32(numbers + 8), kSpeedHigh);
  EXPECT_EQ(GetBe16(numbers + 12), 0x1209);
  EXPECT_EQ(GetBe16(numbers + 14), 0x0001);
  const Bytes refused = EncodeImportReply(nullptr);
  ASSERT_EQ(refused.size(), 8u);
  EXPECT_EQ(GetBe32(&refused[4]), 1u);
}

TEST(UsbIpWireTest, SubmitAndUnlinkDecodeAndAnythingElseIsRefused) {
  std::array<std::uint8_t, kUrbHeaderSize> header{};
  PutBe32(&header[0], kCmdSubmit);
  PutBe32(&header[4], 77);
  PutBe32(&header[12], kDirIn);
  PutBe32(&header[16], 1);
  PutBe32(&header[24], 13);
  header[40] = 0x80, header[41] = 0x06, header[43] = 0x01, header[46] = 18;
  auto command = DecodeUrbCommand(header);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->seqnum, 77u);
  EXPECT_EQ(command->length, 13u);
  const SetupPacket setup = DecodeSetup(command->setup);
  EXPECT_EQ(setup.value, 0x0100); // little-endian, as on USB
  EXPECT_EQ(setup.length, 18);

  PutBe32(&header[0], kCmdUnlink);
  PutBe32(&header[20], 76);
  command = DecodeUrbCommand(header);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->unlinkSeqnum, 76u);

  const struct {
    std::uint32_t command, direction, length;
  } refused[] = {{kRetSubmit, kDirIn, 0}, {9, kDirIn, 0}, {kCmdSubmit, 2, 0},
                 {kCmdSubmit, kDirOut, 0x80000000}};
  for (const auto& c : refused) {
    PutBe32(&header[0], c.command);
    PutBe32(&header[12], c.direction);
    PutBe32(&header[24], c.length);
    EXPECT_FALSE(DecodeUrbCommand(header)) << c.command << " " << c.direction << " " << c.length;
  }
}

TEST(UsbIpWireTest, RetSubmitReportsTheBytesMoved) {
  const Bytes in = EncodeRetSubmit(5, 0, Bytes{1, 2, 3});
  ASSERT_EQ(in.size(), kUrbHeaderSize + 3);
  EXPECT_EQ(GetBe32(&in[0]), kRetSubmit);
  EXPECT_EQ(GetBe32(&in[4]), 5u);
  EXPECT_EQ(GetBe32(&in[24]), 3u);
  EXPECT_EQ(in.back(), 3);
  const Bytes out = EncodeRetSubmit(6, kStatusStall, {}, 31);
  EXPECT_EQ(static_cast<std::int32_t>(GetBe32(&out[20])), -32);
  EXPECT_EQ(GetBe32(&out[24]), 31u);
  EXPECT_EQ(out.size(), kUrbHeaderSize);
}

TEST(UsbIpEndpointTest, AddressAndPortAreParsedOrRefused) {
  const struct {
    const char* text;
    const char* address; // nullptr: refused
    std::uint16_t port;
  } cases[] = {
      {"3240", "127.0.0.1", 3240}, {"0.0.0.0:4000", "0.0.0.0", 4000}, {"[::1]:3240", "::1", 3240},
      {"0", nullptr, 0},           {"65536", nullptr, 0},            {"32x", nullptr, 0},
      {"", nullptr, 0},            {"host:3240", nullptr, 0},        {"::1:3240", nullptr, 0},
      {"[::1]", nullptr, 0},       {"127.0.0.1:", nullptr, 0},       {"+80", nullptr, 0},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto endpoint = ParseEndpoint(c.text, error);
    if (c.address == nullptr) {
      EXPECT_FALSE(endpoint) << c.text;
      EXPECT_FALSE(error.empty()) << c.text;
    } else {
      ASSERT_TRUE(endpoint) << c.text << ": " << error;
      EXPECT_EQ(endpoint->address, c.address);
      EXPECT_EQ(endpoint->port, c.port);
    }
  }
}

// --- The FAT card, read back as a FAT reader would ---

struct Entry {
  std::string name; // the long name when there is one, else the 8.3 name as stored
  std::uint8_t attributes = 0;
  std::uint32_t cluster = 0;
  std::uint32_t size = 0;
};

class FatReader {
public:
  explicit FatReader(std::span<const std::uint8_t> disk) : disk_(disk) {
    start_ = GetLe32(&disk[446 + 8]) * 512ULL;
    const std::uint8_t* boot = &disk[start_];
    spc_ = boot[13];
    reserved_ = GetLe16(boot + 14);
    fatSectors_ = GetLe16(boot + 22);
    rootEntries_ = GetLe16(boot + 17);
    rootAt_ = start_ + (reserved_ + 2ULL * fatSectors_) * 512;
    dataAt_ = rootAt_ + rootEntries_ * 32ULL;
  }
  std::vector<Entry> Root() const { return Parse(&disk_[rootAt_], rootEntries_); }
  std::vector<Entry> Folder(std::uint32_t cluster) const {
    const Bytes bytes = Chain(cluster, 0);
    return Parse(bytes.data(), bytes.size() / 32);
  }
  Bytes File(const Entry& entry) const { return Chain(entry.cluster, entry.size); }
  std::uint32_t Clusters() const {
    const std::uint8_t* boot = &disk_[start_];
    const std::uint32_t total = GetLe16(boot + 19) != 0 ? GetLe16(boot + 19) : GetLe32(boot + 32);
    return static_cast<std::uint32_t>((total - (dataAt_ - start_) / 512) / spc_);
  }

private:
  std::uint16_t Next(std::uint32_t cluster) const {
    return GetLe16(&disk_[start_ + reserved_ * 512ULL + 2ULL * cluster]);
  }
  // The chain's bytes; `size` of them, or every cluster when 0.
  Bytes Chain(std::uint32_t cluster, std::uint32_t size) const {
    Bytes out;
    const std::size_t clusterBytes = spc_ * 512ULL;
    for (int guard = 0; cluster >= 2 && cluster < 0xFFF8 && guard < 70000; ++guard) {
      const std::uint8_t* at = &disk_[dataAt_ + (cluster - 2ULL) * clusterBytes];
      out.insert(out.end(), at, at + clusterBytes);
      cluster = Next(cluster);
    }
    if (size != 0) out.resize(size);
    return out;
  }
  static std::vector<Entry> Parse(const std::uint8_t* at, std::size_t count) {
    std::vector<Entry> entries;
    std::map<int, std::u16string> pieces;
    for (std::size_t i = 0; i < count; ++i, at += 32) {
      if (at[0] == 0) break;
      if (at[11] == 0x0F) {
        std::u16string piece;
        for (int offset : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
          const auto c = static_cast<char16_t>(GetLe16(at + offset));
          if (c == 0) break;
          piece.push_back(c);
        }
        pieces[at[0] & 0x1F] = piece;
        continue;
      }
      Entry entry;
      std::string name(reinterpret_cast<const char*>(at), 11);
      if (!pieces.empty()) {
        name.clear();
        for (const auto& [order, piece] : pieces)
          for (char16_t c : piece) name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        // Each piece names its short entry by checksum.
        EXPECT_EQ(ShortNameChecksum(std::string(reinterpret_cast<const char*>(at), 11)),
                  at[-32 + 13]);
      }
      pieces.clear();
      entry.name = name;
      entry.attributes = at[11];
      entry.cluster = GetLe16(at + 26);
      entry.size = GetLe32(at + 28);
      entries.push_back(entry);
    }
    return entries;
  }
  std::span<const std::uint8_t> disk_;
  std::uint64_t start_ = 0, rootAt_ = 0, dataAt_ = 0;
  std::uint32_t spc_ = 0, reserved_ = 0, fatSectors_ = 0, rootEntries_ = 0;
};

const Entry* Find(const std::vector<Entry>& entries, const std::string& name) {
  for (const Entry& entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

class FatMediumTest : public ::testing::Test {
protected:
  test::TempDir card_;
};

TEST_F(FatMediumTest, TheCardFolderIsReadBackWholeWithLongNames) {
  fs::create_directories(card_.Path() / "DCIM" / "100MEDIA");
  std::string picture(70000, '\0');
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7);
  test::WriteFile(card_.Path() / "DCIM" / "100MEDIA" / "Page one, a long name.png", picture);
  test::WriteFile(card_.Path() / "DCIM" / "100MEDIA" / "IMG0001.JPG", "jpeg");
  test::WriteFile(card_.Path() / "DCIM" / "100MEDIA" / "empty.txt", "");
  std::string error;
  const auto medium = FatMedium::FromFolder(card_.Path(), error);
  ASSERT_TRUE(medium) << error;

  const auto disk = medium->Bytes();
  EXPECT_EQ(disk[510], 0x55);
  EXPECT_EQ(disk[446 + 4], 0x0E); // FAT16, LBA
  EXPECT_EQ(GetLe32(&disk[446 + 8]), FatMedium::kPartitionStart);
  EXPECT_EQ(GetLe32(&disk[446 + 12]) + FatMedium::kPartitionStart, medium->SectorCount());
  FatReader reader(disk);
  // The cluster count alone tells a reader the FAT type.
  EXPECT_GE(reader.Clusters(), 4085u);
  EXPECT_LE(reader.Clusters(), 65524u);

  const auto root = reader.Root();
  ASSERT_EQ(root.size(), 2u);
  EXPECT_EQ(root[0].attributes, 0x08); // the volume label
  const Entry* dcim = Find(root, "DCIM       ");
  ASSERT_NE(dcim, nullptr);
  const auto dcimEntries = reader.Folder(dcim->cluster);
  ASSERT_GE(dcimEntries.size(), 3u);
  EXPECT_EQ(dcimEntries[0].name, ".          ");
  EXPECT_EQ(dcimEntries[1].cluster, 0u); // ".." of a folder in the root
  const Entry* media = Find(dcimEntries, "100MEDIA   ");
  ASSERT_NE(media, nullptr);
  const auto files = reader.Folder(media->cluster);
  const Entry* page = Find(files, "Page one, a long name.png");
  ASSERT_NE(page, nullptr);
  const Bytes content = reader.File(*page);
  EXPECT_EQ(std::string(content.begin(), content.end()), picture);
  const Entry* jpeg = Find(files, "IMG0001 JPG");
  ASSERT_NE(jpeg, nullptr) << "a valid upper-case 8.3 name needs no long name";
  EXPECT_EQ(reader.File(*jpeg), (Bytes{'j', 'p', 'e', 'g'}));
  const Entry* empty = Find(files, "empty.txt");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->cluster, 0u);
  EXPECT_EQ(empty->size, 0u);
}

TEST_F(FatMediumTest, WhatFatCannotHoldIsRefusedWithTheReason) {
  test::WriteFile(card_.Path() / std::string("bad\xff.png"), "x");
  std::string error;
  EXPECT_FALSE(FatMedium::FromFolder(card_.Path(), error));
  EXPECT_THAT(error, ::testing::HasSubstr("not UTF-8"));
  fs::remove(card_.Path() / std::string("bad\xff.png"));

  EXPECT_FALSE(FatMedium::FromFolder(card_.Path() / "missing", error));
  EXPECT_THAT(error, ::testing::HasSubstr("cannot read the folder"));
}

TEST(ShortNameTest, NamesTakeAnEightThreeFormUniqueInTheirFolder) {
  const struct {
    const char* name;
    std::vector<std::string> taken;
    const char* bytes;
    bool longName;
  } cases[] = {
      {"IMG0001.JPG", {}, "IMG0001 JPG", false},
      {"README", {}, "README     ", false},
      {"img0001.jpg", {}, "IMG000~1JPG", true},
      {"Page one, long.png", {}, "PAGEON~1PNG", true},
      {"Page one, long.png", {"PAGEON~1PNG"}, "PAGEON~2PNG", true},
      {"IMG0001.JPG", {"IMG0001 JPG"}, "IMG000~1JPG", true},
      {".hidden", {}, "HIDDEN~1   ", true},
      {"a.tar.gz", {}, "ATAR~1  GZ ", true},
      {"\xc3\xa9t\xc3\xa9.png", {}, "T~1     PNG", true},
  };
  for (const auto& c : cases) {
    const ShortName name = MakeShortName(c.name, c.taken);
    EXPECT_EQ(name.bytes, c.bytes) << c.name;
    EXPECT_EQ(name.needsLongName, c.longName) << c.name;
  }
}

// --- Bulk-Only Transport and SCSI ---

Bytes Cbw(std::uint32_t tag, std::uint32_t length, bool in, Bytes cdb) {
  Bytes cbw(31);
  PutLe32(&cbw[0], 0x43425355);
  PutLe32(&cbw[4], tag);
  PutLe32(&cbw[8], length);
  cbw[12] = in ? 0x80 : 0x00;
  cbw[14] = static_cast<std::uint8_t>(cdb.size());
  std::copy(cdb.begin(), cdb.end(), cbw.begin() + 15);
  return cbw;
}

struct Csw {
  std::uint32_t tag = 0, residue = 0;
  std::uint8_t status = 0xFF;
};

class MassStorageTest : public ::testing::Test {
protected:
  MassStorageTest() {
    test::WriteFile(card_.Path() / "A.TXT", "abc");
    std::string error;
    medium_ = FatMedium::FromFolder(card_.Path(), error);
  }
  // One command through the transport: the data that came back and the status wrapper.
  Csw Command(MassStorage& storage, std::uint32_t length, bool in, const Bytes& cdb, Bytes& data,
              const Bytes& out = {}) {
    EXPECT_EQ(storage.BulkOut(Cbw(++tag_, length, in, cdb)), 0);
    if (!out.empty()) {
      EXPECT_EQ(storage.BulkOut(out), 0);
    }
    std::int32_t status = 0;
    data.clear();
    if (in && length != 0) {
      auto got = storage.BulkIn(length, status);
      if (!got) return {};
      data = *got;
    }
    auto wrapper = storage.BulkIn(13, status);
    if (!wrapper || wrapper->size() != 13) return {};
    EXPECT_EQ(GetLe32(wrapper->data()), 0x53425355u);
    return {GetLe32(wrapper->data() + 4), GetLe32(wrapper->data() + 8), (*wrapper)[12]};
  }
  Sense SenseOf(MassStorage& storage) {
    Bytes data;
    Command(storage, 18, true, {0x03, 0, 0, 0, 18, 0}, data);
    return data.size() >= 14 ? Sense{data[2], data[12], data[13]} : Sense{0xFF, 0xFF, 0xFF};
  }

  scanner::VirtualClock clock_;
  SimulatedScanner scanner_{clock_};
  test::TempDir card_;
  std::optional<FatMedium> medium_;
  std::uint32_t tag_ = 0;
};

TEST_F(MassStorageTest, TheCommandsALinuxHostSendsAreAnswered) {
  ASSERT_TRUE(medium_);
  MassStorage storage(scanner_, &*medium_, 1);
  const std::uint32_t last = static_cast<std::uint32_t>(medium_->SectorCount() - 1);
  const struct {
    const char* what;
    Bytes cdb;
    std::uint32_t length;
    std::uint8_t status;
    std::size_t dataBytes;
  } cases[] = {
      {"TEST UNIT READY", {0x00, 0, 0, 0, 0, 0}, 0, 0, 0},
      {"INQUIRY", {0x12, 0, 0, 0, 36, 0}, 36, 0, 36},
      {"INQUIRY, longer buffer", {0x12, 0, 0, 0, 96, 0}, 96, 0, 36},
      {"INQUIRY, vital product data", {0x12, 1, 0, 0, 96, 0}, 96, 1, 0},
      {"MODE SENSE (6), all pages", {0x1A, 0, 0x3F, 0, 192, 0}, 192, 0, 24},
      {"MODE SENSE (6), header only", {0x1A, 0, 0x3F, 0, 4, 0}, 4, 0, 4},
      {"MODE SENSE (10)", {0x5A, 0, 0x1C, 0, 0, 0, 0, 0, 8, 0}, 8, 0, 8},
      {"READ CAPACITY (10)", {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, 0, 8},
      {"READ CAPACITY (16)", {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32, 0, 32},
      {"READ FORMAT CAPACITIES", {0x23, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12, 0, 12},
      {"PREVENT ALLOW MEDIUM REMOVAL", {0x1E, 0, 0, 0, 1, 0}, 0, 0, 0},
      {"START STOP UNIT", {0x1B, 0, 0, 0, 1, 0}, 0, 0, 0},
      {"SYNCHRONIZE CACHE", {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0},
      {"READ (10) of the last sector", {0x28, 0, static_cast<std::uint8_t>(last >> 24),
        static_cast<std::uint8_t>(last >> 16), static_cast<std::uint8_t>(last >> 8),
        static_cast<std::uint8_t>(last), 0, 0, 1, 0}, 512, 0, 512},
      {"READ (10) past the end", {0x28, 0, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 1, 0}, 512, 1, 0},
      {"READ (6)", {0x08, 0, 0, 0, 1, 0}, 512, 0, 512},
      {"an unknown opcode", {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 1, 0},
  };
  for (const auto& c : cases) {
    Bytes data;
    const Csw csw = Command(storage, c.length, c.length != 0, c.cdb, data);
    EXPECT_EQ(csw.tag, tag_) << c.what;
    EXPECT_EQ(csw.status, c.status) << c.what;
    EXPECT_EQ(data.size(), c.dataBytes) << c.what;
    EXPECT_EQ(csw.residue, c.length - c.dataBytes) << c.what;
  }
  Bytes data;
  Command(storage, 36, true, {0x12, 0, 0, 0, 36, 0}, data);
  EXPECT_EQ(data[1], 0x80) << "removable";
  Command(storage, 8, true, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, data);
  EXPECT_EQ(GetBe32(data.data()), last);
  EXPECT_EQ(GetBe32(&data[4]), 512u);
  Command(storage, 512, true, {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, data);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), medium_->Bytes().begin())) << "the MBR";
}

TEST_F(MassStorageTest, AFailedCommandLeavesItsSenseForRequestSense) {
  MassStorage noCard(scanner_, nullptr, 1);
  Bytes data;
  EXPECT_EQ(Command(noCard, 0, false, {0x00, 0, 0, 0, 0, 0}, data).status, 1);
  const Sense sense = SenseOf(noCard);
  EXPECT_EQ(sense.key, 0x02);
  EXPECT_EQ(sense.asc, 0x3A) << "medium not present";
  EXPECT_EQ(SenseOf(noCard).key, 0) << "read once, the sense is cleared";
  EXPECT_EQ(Command(noCard, 8, true, {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, data).status, 1);

  ASSERT_TRUE(medium_);
  MassStorage storage(scanner_, &*medium_, 1);
  Command(storage, 0, false, {0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, data);
  EXPECT_EQ(SenseOf(storage).asc, 0x20) << "invalid command operation code";
  Command(storage, 512, true, {0x28, 0, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 1, 0}, data);
  EXPECT_EQ(SenseOf(storage).asc, 0x21) << "LBA out of range";
}

TEST_F(MassStorageTest, WritesChangeTheCardAndShortDataIsAPhaseError) {
  ASSERT_TRUE(medium_);
  MassStorage storage(scanner_, &*medium_, 1);
  const Bytes sector(512, 0x5A);
  Bytes data;
  // The data may come in pieces, as the host's transfers split it.
  ASSERT_EQ(storage.BulkOut(Cbw(++tag_, 512, false, {0x2A, 0, 0, 0, 0, 9, 0, 0, 1, 0})), 0);
  EXPECT_EQ(storage.BulkOut(Bytes(sector.begin(), sector.begin() + 200)), 0);
  EXPECT_EQ(storage.BulkOut(Bytes(sector.begin() + 200, sector.end())), 0);
  std::int32_t status = 0;
  const auto csw = storage.BulkIn(13, status);
  ASSERT_TRUE(csw && csw->size() == 13);
  EXPECT_EQ((*csw)[12], 0);
  Command(storage, 512, true, {0x28, 0, 0, 0, 0, 9, 0, 0, 1, 0}, data);
  EXPECT_EQ(data, sector);

  // Two sectors named, one sent.
  EXPECT_EQ(Command(storage, 512, false, {0x2A, 0, 0, 0, 0, 9, 0, 0, 2, 0}, data, sector).status, 2);
}

TEST_F(MassStorageTest, TransfersOutOfTurnStallAndAWrapperStartsAfresh) {
  MassStorage storage(scanner_, nullptr, 1);
  std::int32_t status = 0;
  storage.BulkIn(13, status);
  EXPECT_EQ(status, kStatusStall) << "no command: nothing to send";
  EXPECT_EQ(storage.BulkOut(Bytes(31, 0)), kStatusStall) << "not a wrapper, nothing waits for data";
  // A command cut off in its data stage, then a new wrapper: the new command is answered.
  Bytes data;
  ASSERT_EQ(storage.BulkOut(Cbw(++tag_, 36, true, {0x12, 0, 0, 0, 36, 0})), 0);
  const Csw csw = Command(storage, 36, true, {0x12, 0, 0, 0, 36, 0}, data);
  EXPECT_EQ(csw.tag, tag_);
  EXPECT_EQ(data.size(), 36u);
  // Logical unit 1 does not exist.
  Bytes cbw = Cbw(++tag_, 0, false, {0x00, 0, 0, 0, 0, 0});
  cbw[13] = 1;
  ASSERT_EQ(storage.BulkOut(cbw), 0);
  const auto wrapper = storage.BulkIn(13, status);
  ASSERT_TRUE(wrapper && wrapper->size() == 13);
  EXPECT_EQ((*wrapper)[12], 2);
}

TEST_F(MassStorageTest, VendorCommandsReachTheScannerAndSilenceHoldsTheHost) {
  MassStorage storage(scanner_, nullptr, 1);
  scanner::ProbeAnswer answer{};
  const scanner::CommandBlock probe = scanner::BuildCommandBlock(scanner::ProbeRequest(answer));
  Bytes data;
  Csw csw = Command(storage, 4, true, Bytes(probe.begin(), probe.end()), data);
  EXPECT_EQ(csw.status, 0);
  EXPECT_EQ(data, (Bytes{'N', 'O', 'V', 'A'}));

  // A request that does not complete is a phase error: the host's transport fault.
  scanner_.Unplug(scanner_.RequestCount());
  csw = Command(storage, 4, true, Bytes(probe.begin(), probe.end()), data);
  EXPECT_EQ(csw.status, 2);
  scanner_.Replug();

  // Silent: neither data nor status comes until the host resets.
  scanner_.SetNoAnswer(true);
  std::uint8_t query[16] = {};
  const scanner::CommandBlock statusQuery = scanner::BuildCommandBlock(scanner::VendorRequest(
      scanner::kDataIn, scanner::VendorArgument(scanner::kDataClass, scanner::kGetDataRequest, 0),
      query, 16));
  ASSERT_EQ(storage.BulkOut(Cbw(++tag_, 16, true, Bytes(statusQuery.begin(), statusQuery.end()))), 0);
  std::int32_t usbStatus = 0;
  EXPECT_FALSE(storage.BulkIn(16, usbStatus));
  EXPECT_FALSE(storage.BulkIn(13, usbStatus));
  storage.Reset();
  csw = Command(storage, 36, true, {0x12, 0, 0, 0, 36, 0}, data);
  EXPECT_EQ(csw.status, 0) << "the disk answers its own commands after the reset";
}

// --- The server on a real TCP connection, as vhci-hcd and the usbip tool talk to it ---

class UsbIpServerTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
    ASSERT_EQ(::pipe(stop_), 0);
    serving_ = std::thread([this] { server_.Serve(stop_[0]); });
  }
  void TearDown() override {
    if (serving_.joinable()) {
      ASSERT_EQ(::write(stop_[1], "x", 1), 1);
      serving_.join();
    }
    ::close(stop_[0]);
    ::close(stop_[1]);
  }
  int Connect() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server_.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
  }
  static void Put(int fd, const Bytes& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // `size` bytes, or fewer when the server closes the connection or says nothing for 10 s.
  static Bytes Take(int fd, std::size_t size) {
    Bytes out;
    while (out.size() < size) {
      pollfd watched{fd, POLLIN, 0};
      if (::poll(&watched, 1, 10000) != 1) break;
      std::uint8_t chunk[4096];
      const ssize_t got = ::recv(fd, chunk, std::min(sizeof chunk, size - out.size()), 0);
      if (got <= 0) break;
      out.insert(out.end(), chunk, chunk + got);
    }
    return out;
  }
  static bool Silent(int fd, int milliseconds) {
    pollfd watched{fd, POLLIN, 0};
    return ::poll(&watched, 1, milliseconds) == 0;
  }
  static Bytes Import(const char* busId) {
    Bytes request(8 + 32);
    PutBe16(&request[0], kProtocolVersion);
    PutBe16(&request[2], kOpReqImport);
    std::memcpy(&request[8], busId, std::strlen(busId));
    return request;
  }
  static Bytes Submit(std::uint32_t seqnum, std::uint32_t direction, std::uint32_t endpoint,
                      std::uint32_t length, const Bytes& setup = Bytes(8), const Bytes& out = {}) {
    Bytes command(kUrbHeaderSize);
    PutBe32(&command[0], kCmdSubmit);
    PutBe32(&command[4], seqnum);
    PutBe32(&command[8], 65538);
    PutBe32(&command[12], direction);
    PutBe32(&command[16], endpoint);
    PutBe32(&command[24], length);
    std::copy(setup.begin(), setup.end(), command.begin() + 40);
    command.insert(command.end(), out.begin(), out.end());
    return command;
  }
  struct Ret {
    std::uint32_t command = 0, seqnum = 0;
    std::int32_t status = 0;
    Bytes data;
  };
  // The next reply; an IN transfer's data follows its header, while an OUT one's length only
  // counts the bytes taken.
  static Ret Reply(int fd, bool in = true) {
    const Bytes header = Take(fd, kUrbHeaderSize);
    if (header.size() != kUrbHeaderSize) return {};
    Ret ret{GetBe32(&header[0]), GetBe32(&header[4]), static_cast<std::int32_t>(GetBe32(&header[20])), {}};
    if (ret.command == kRetSubmit && in) ret.data = Take(fd, GetBe32(&header[24]));
    return ret;
  }

  scanner::VirtualClock clock_;
  SimulatedScanner scanner_{clock_};
  UsbIpServer server_{"127.0.0.1", 0, scanner_, nullptr};
  int stop_[2] = {-1, -1};
  std::thread serving_;
};

TEST_F(UsbIpServerTest, ListsImportsOnceAndCarriesTheDevicesTransfers) {
  // The list: one device with its mass storage interface, then the connection ends.
  const int lister = Connect();
  Bytes list(8);
  PutBe16(&list[0], kProtocolVersion);
  PutBe16(&list[2], kOpReqDevlist);
  Put(lister, list);
  const Bytes devices = Take(lister, 1000);
  ASSERT_EQ(devices.size(), 8u + 4 + 312 + 4);
  EXPECT_EQ(GetBe32(&devices[8]), 1u);
  EXPECT_EQ(devices[8 + 4 + 312], 0x08);
  ::close(lister);

  const int unknown = Connect();
  Put(unknown, Import("2-1"));
  const Bytes refusal = Take(unknown, 100);
  ASSERT_EQ(refusal.size(), 8u);
  EXPECT_EQ(GetBe32(&refusal[4]), 1u);
  ::close(unknown);

  const int host = Connect();
  Put(host, Import("1-1"));
  ASSERT_EQ(Take(host, 8 + 312).size(), 8u + 312);
  // Imported once: a second host is refused while the first holds it.
  const int second = Connect();
  Put(second, Import("1-1"));
  const Bytes busy = Take(second, 100);
  ASSERT_EQ(busy.size(), 8u);
  EXPECT_EQ(GetBe32(&busy[4]), 1u);
  ::close(second);

  // The device descriptor, asked for 64 bytes, comes as its 18.
  Put(host, Submit(1, kDirIn, 0, 64, {0x80, 0x06, 0x00, 0x01, 0, 0, 64, 0}));
  Ret ret = Reply(host);
  EXPECT_EQ(ret.command, kRetSubmit);
  EXPECT_EQ(ret.seqnum, 1u);
  ASSERT_EQ(ret.data.size(), 18u);
  EXPECT_EQ(GetLe16(&ret.data[8]), kVendorId);
  // No device qualifier: a stall, as from a device of one speed.
  Put(host, Submit(2, kDirIn, 0, 10, {0x80, 0x06, 0x00, 0x06, 0, 0, 10, 0}));
  EXPECT_EQ(Reply(host).status, kStatusStall);
  Put(host, Submit(3, kDirIn, 0, 1, {0xA1, 0xFE, 0, 0, 0, 0, 1, 0}));
  EXPECT_EQ(Reply(host).data, Bytes{0}) << "one logical unit";

  // INQUIRY through Bulk-Only Transport: wrapper out, data in, status in.
  Put(host, Submit(4, kDirOut, 2, 31, Bytes(8), Cbw(9, 36, true, {0x12, 0, 0, 0, 36, 0})));
  ret = Reply(host, false);
  EXPECT_EQ(ret.status, 0);
  EXPECT_TRUE(Silent(host, 50)) << "no data after an OUT transfer's reply";
  Put(host, Submit(5, kDirIn, 1, 36));
  EXPECT_EQ(Reply(host).data.size(), 36u);
  Put(host, Submit(6, kDirIn, 1, 13));
  ret = Reply(host);
  ASSERT_EQ(ret.data.size(), 13u);
  EXPECT_EQ(GetLe32(&ret.data[4]), 9u);

  // A vendor request the scanner leaves unanswered holds its transfer until the host unlinks it.
  scanner_.SetNoAnswer(true);
  std::uint8_t reply[16] = {};
  const scanner::CommandBlock query = scanner::BuildCommandBlock(scanner::VendorRequest(
      scanner::kDataIn, scanner::VendorArgument(scanner::kDataClass, scanner::kGetDataRequest, 0),
      reply, 16));
  Put(host, Submit(7, kDirOut, 2, 31, Bytes(8), Cbw(10, 16, true, Bytes(query.begin(), query.end()))));
  EXPECT_EQ(Reply(host, false).status, 0);
  Put(host, Submit(8, kDirIn, 1, 16));
  EXPECT_TRUE(Silent(host, 100));
  Bytes unlink(kUrbHeaderSize);
  PutBe32(&unlink[0], kCmdUnlink);
  PutBe32(&unlink[4], 9);
  PutBe32(&unlink[20], 8);
  Put(host, unlink);
  ret = Reply(host);
  EXPECT_EQ(ret.command, kRetUnlink);
  EXPECT_EQ(ret.seqnum, 9u);
  EXPECT_EQ(ret.status, kStatusUnlinked);
  // Unlinking what was answered long ago finds nothing to cancel.
  PutBe32(&unlink[4], 10);
  PutBe32(&unlink[20], 6);
  Put(host, unlink);
  EXPECT_EQ(Reply(host).status, 0);

  // Garbage ends the connection; the device is free to import again.
  Put(host, Bytes(kUrbHeaderSize, 0xEE));
  EXPECT_TRUE(Take(host, 1).empty());
  ::close(host);
  const int again = Connect();
  Put(again, Import("1-1"));
  const Bytes accepted = Take(again, 8 + 312);
  ASSERT_EQ(accepted.size(), 8u + 312);
  EXPECT_EQ(GetBe32(&accepted[4]), 0u);
  ::close(again);
}

} // namespace
} // namespace tessavo::scansim::usbip
