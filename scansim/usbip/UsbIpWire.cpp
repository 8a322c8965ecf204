// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/usbip/UsbIpWire.h"

#include "scansim/usbip/Bytes.h"

#include <algorithm>
#include <cstring>

namespace tessavo::scansim::usbip {
namespace {

constexpr std::size_t kDeviceRecordSize = kPathSize + kBusIdSize + 24;

void PutText(std::uint8_t* at, std::size_t size, const std::string& text) {
  std::memcpy(at, text.data(), std::min(text.size(), size - 1)); // always NUL-terminated
}

void PutDevice(std::uint8_t* at, const ExportedDevice& device) {
  PutText(at, kPathSize, device.path);
  PutText(at + kPathSize, kBusIdSize, device.busId);
  std::uint8_t* p = at + kPathSize + kBusIdSize;
  PutBe32(p, device.busNumber);
  PutBe32(p + 4, device.deviceNumber);
  PutBe32(p + 8, device.speed);
  PutBe16(p + 12, device.vendor);
  PutBe16(p + 14, device.product);
  PutBe16(p + 16, device.bcdDevice);
  p[18] = device.deviceClass;
  p[19] = device.deviceSubClass;
  p[20] = device.deviceProtocol;
  p[21] = device.configurationValue;
  p[22] = device.configurations;
  p[23] = static_cast<std::uint8_t>(device.interfaces.size());
}

void PutOpHeader(std::uint8_t* at, std::uint16_t code, std::uint32_t status) {
  PutBe16(at, kProtocolVersion);
  PutBe16(at + 2, code);
  PutBe32(at + 4, status);
}

} // namespace

OpHeader DecodeOpHeader(std::span<const std::uint8_t, kOpHeaderSize> bytes) {
  return {GetBe16(bytes.data()), GetBe16(bytes.data() + 2), GetBe32(bytes.data() + 4)};
}

std::vector<std::uint8_t> EncodeDevlistReply(const ExportedDevice& device) {
  std::vector<std::uint8_t> out(kOpHeaderSize + 4 + kDeviceRecordSize + 4 * device.interfaces.size());
  PutOpHeader(out.data(), kOpRepDevlist, 0);
  PutBe32(out.data() + kOpHeaderSize, 1);
  PutDevice(out.data() + kOpHeaderSize + 4, device);
  std::uint8_t* p = out.data() + kOpHeaderSize + 4 + kDeviceRecordSize;
  for (const auto& interface : device.interfaces) {
    std::copy(interface.begin(), interface.end(), p);
    p += 4; // the fourth byte pads
  }
  return out;
}

std::vector<std::uint8_t> EncodeImportReply(const ExportedDevice* device) {
  std::vector<std::uint8_t> out(kOpHeaderSize + (device != nullptr ? kDeviceRecordSize : 0));
  PutOpHeader(out.data(), kOpRepImport, device != nullptr ? 0 : 1);
  if (device != nullptr) PutDevice(out.data() + kOpHeaderSize, *device);
  return out;
}

std::string DecodeBusId(std::span<const std::uint8_t, kBusIdSize> bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), 0);
  return std::string(bytes.begin(), end);
}

std::optional<UrbCommand> DecodeUrbCommand(std::span<const std::uint8_t, kUrbHeaderSize> bytes) {
  const std::uint8_t* p = bytes.data();
  UrbCommand command;
  command.command = GetBe32(p);
  command.seqnum = GetBe32(p + 4);
  command.devid = GetBe32(p + 8);
  command.direction = GetBe32(p + 12);
  command.endpoint = GetBe32(p + 16);
  if (command.command == kCmdSubmit) {
    command.transferFlags = GetBe32(p + 20);
    const std::uint32_t length = GetBe32(p + 24);
    if (length > 0x7FFFFFFF) return std::nullopt;
    command.length = length;
    command.isoPackets = GetBe32(p + 32);
    std::copy(p + 40, p + 48, command.setup.begin());
  } else if (command.command == kCmdUnlink) {
    command.unlinkSeqnum = GetBe32(p + 20);
  } else {
    return std::nullopt;
  }
  if (command.direction != kDirOut && command.direction != kDirIn) return std::nullopt;
  return command;
}

std::vector<std::uint8_t> EncodeRetSubmit(std::uint32_t seqnum, std::int32_t status,
                                          std::span<const std::uint8_t> data,
                                          std::uint32_t outLength) {
  std::vector<std::uint8_t> out(kUrbHeaderSize + data.size());
  std::uint8_t* p = out.data();
  // devid, direction and endpoint stay 0 in a reply: the host matches it by seqnum alone.
  PutBe32(p, kRetSubmit);
  PutBe32(p + 4, seqnum);
  PutBe32(p + 20, static_cast<std::uint32_t>(status));
  PutBe32(p + 24, data.empty() ? outLength : static_cast<std::uint32_t>(data.size()));
  std::copy(data.begin(), data.end(), p + kUrbHeaderSize);
  return out;
}

std::array<std::uint8_t, kUrbHeaderSize> EncodeRetUnlink(std::uint32_t seqnum,
                                                         std::int32_t status) {
  std::array<std::uint8_t, kUrbHeaderSize> out{};
  PutBe32(out.data(), kRetUnlink);
  PutBe32(out.data() + 4, seqnum);
  PutBe32(out.data() + 20, static_cast<std::uint32_t>(status));
  return out;
}

SetupPacket DecodeSetup(const std::array<std::uint8_t, 8>& bytes) {
  return {bytes[0], bytes[1], GetLe16(&bytes[2]), GetLe16(&bytes[4]), GetLe16(&bytes[6])};
}

} // namespace tessavo::scansim::usbip
