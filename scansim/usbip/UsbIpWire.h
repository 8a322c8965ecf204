// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The USB/IP wire as the Linux host's vhci-hcd and the usbip tool speak it: the operation phase
// (device list, import) and, once a device is imported, the URB phase (submit and unlink). Every
// number is big-endian on the wire; a control request's setup packet travels as USB has it.
namespace tessavo::scansim::usbip {

inline constexpr std::uint16_t kProtocolVersion = 0x0111;
inline constexpr std::uint16_t kOpReqDevlist = 0x8005;
inline constexpr std::uint16_t kOpRepDevlist = 0x0005;
inline constexpr std::uint16_t kOpReqImport = 0x8003;
inline constexpr std::uint16_t kOpRepImport = 0x0003;
inline constexpr std::size_t kOpHeaderSize = 8;
inline constexpr std::size_t kBusIdSize = 32;
inline constexpr std::size_t kPathSize = 256;

inline constexpr std::uint32_t kCmdSubmit = 1;
inline constexpr std::uint32_t kCmdUnlink = 2;
inline constexpr std::uint32_t kRetSubmit = 3;
inline constexpr std::uint32_t kRetUnlink = 4;
inline constexpr std::size_t kUrbHeaderSize = 48;
inline constexpr std::uint32_t kDirOut = 0;
inline constexpr std::uint32_t kDirIn = 1;

// URB status values as Linux has them (negative errno).
inline constexpr std::int32_t kStatusOk = 0;
inline constexpr std::int32_t kStatusStall = -32;       // -EPIPE: the endpoint halted
inline constexpr std::int32_t kStatusUnlinked = -104;   // -ECONNRESET: the URB was unlinked

// USB speeds as the kernel numbers them.
inline constexpr std::uint32_t kSpeedHigh = 3;

// A device as the operation phase describes it.
struct ExportedDevice {
  std::string path;  // sysfs path on the exporting side (informative)
  std::string busId; // "1-1": what `usbip attach -b` names
  std::uint32_t busNumber = 1;
  std::uint32_t deviceNumber = 2;
  std::uint32_t speed = kSpeedHigh;
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::uint16_t bcdDevice = 0;
  std::uint8_t deviceClass = 0;
  std::uint8_t deviceSubClass = 0;
  std::uint8_t deviceProtocol = 0;
  std::uint8_t configurationValue = 1;
  std::uint8_t configurations = 1;
  // Class, subclass and protocol of each interface.
  std::vector<std::array<std::uint8_t, 3>> interfaces;
};

struct OpHeader {
  std::uint16_t version = 0;
  std::uint16_t code = 0;
  std::uint32_t status = 0;
};

// The 8-byte header that starts every operation.
OpHeader DecodeOpHeader(std::span<const std::uint8_t, kOpHeaderSize> bytes);
// The reply to a device list request: the one device with its interfaces.
std::vector<std::uint8_t> EncodeDevlistReply(const ExportedDevice& device);
// The reply to an import request: the device when given, else status 1 and nothing more (the
// device is not there, or already imported).
std::vector<std::uint8_t> EncodeImportReply(const ExportedDevice* device);
// The bus id of an import request's 32-byte body, up to its first NUL.
std::string DecodeBusId(std::span<const std::uint8_t, kBusIdSize> bytes);

// One command of the URB phase.
struct UrbCommand {
  std::uint32_t command = 0; // kCmdSubmit or kCmdUnlink
  std::uint32_t seqnum = 0;
  std::uint32_t devid = 0;
  std::uint32_t direction = 0; // kDirOut or kDirIn
  std::uint32_t endpoint = 0;
  // Submit:
  std::uint32_t transferFlags = 0;
  std::uint32_t length = 0; // transfer buffer length; OUT data of this length follows
  std::uint32_t isoPackets = 0;
  std::array<std::uint8_t, 8> setup{};
  // Unlink:
  std::uint32_t unlinkSeqnum = 0;
};

// The command in a 48-byte URB header; nothing when it is neither a submit nor an unlink, or a
// submit's length is negative.
std::optional<UrbCommand> DecodeUrbCommand(std::span<const std::uint8_t, kUrbHeaderSize> bytes);
// RET_SUBMIT for `seqnum` with `status`, followed by `data` (the IN data actually transferred;
// empty for OUT, whose `outLength` bytes are reported as taken).
std::vector<std::uint8_t> EncodeRetSubmit(std::uint32_t seqnum, std::int32_t status,
                                          std::span<const std::uint8_t> data,
                                          std::uint32_t outLength = 0);
// RET_UNLINK for the unlink command `seqnum`.
std::array<std::uint8_t, kUrbHeaderSize> EncodeRetUnlink(std::uint32_t seqnum,
                                                         std::int32_t status);

// A control request's setup packet.
struct SetupPacket {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;
};
SetupPacket DecodeSetup(const std::array<std::uint8_t, 8>& bytes);

} // namespace tessavo::scansim::usbip
