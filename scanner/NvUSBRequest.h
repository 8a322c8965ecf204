// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/ScsiVolume.h"

#include <array>
#include <cstdint>

namespace tessavo::scanner {

// The command record a caller fills and hands to NvUSB::xTransmitToDevice.
struct NvUSBRequest {
  std::uint8_t opcode = 0;    // command block byte 0: kVendorOpcode or kMemoryReadOpcode
  std::uint8_t direction = 0; // kDataOut or kDataIn
  void* data = nullptr;       // caller's buffer of `length` bytes
  std::uint32_t length = 0;   // bytes to transfer
  std::uint32_t address = 0;  // device address (memory read); 0 for vendor commands
  std::uint32_t argument = 0; // service class, sub-command, command number (see VendorArgument)
  std::uint16_t extra = 0;    // always 0
};

inline constexpr std::uint8_t kVendorOpcode = 0xC5;
inline constexpr std::uint8_t kMemoryReadOpcode = 0xC3;
// Largest transfer of one request.
inline constexpr std::uint32_t kMaxTransferLength = 0x10000;

// The argument whose command block bytes 10..13 read `serviceClass`, `subCommand`, `command`, 0.
constexpr std::uint32_t VendorArgument(std::uint8_t serviceClass, std::uint8_t subCommand,
                                       std::uint8_t command = 0) {
  return static_cast<std::uint32_t>(serviceClass) | static_cast<std::uint32_t>(subCommand) << 8 |
         static_cast<std::uint32_t>(command) << 16;
}

// Service class 0xFF: the signature probe and the service queries (16-byte replies).
inline constexpr std::uint8_t kServiceClass = 0xFF;
inline constexpr std::uint8_t kProbeSignature = 0x02;
inline constexpr std::uint8_t kQueryIsLock = 0x03;
inline constexpr std::uint8_t kQueryIsFinish = 0x04;
inline constexpr std::uint8_t kQueryLock = 0x05;
inline constexpr std::uint8_t kQueryUnLock = 0x06;
// Service class 0x02: the data commands.
inline constexpr std::uint8_t kDataClass = 0x02;
inline constexpr std::uint8_t kGetDataRequest = 0x01;
inline constexpr std::uint8_t kGetDataFetch = 0x02;
inline constexpr std::uint8_t kSetData = 0x03;

// The probe's 4-byte answer.
using ProbeAnswer = std::array<std::uint8_t, 4>;
// What a scanner answers to the probe: "NOVA" (0x41564F4E read as a little-endian number).
inline constexpr ProbeAnswer kScannerSignature = {'N', 'O', 'V', 'A'};
// Size word of every well-formed service reply.
inline constexpr std::uint32_t kServiceReplySize = 16;

// The 16-byte command block of `request`: opcode, 0x07, address and length big-endian, argument
// and extra little-endian.
CommandBlock BuildCommandBlock(const NvUSBRequest& request);

// A vendor command record (opcode 0xC5, address and extra 0).
NvUSBRequest VendorRequest(std::uint8_t direction, std::uint32_t argument, void* data,
                           std::uint32_t length);

// The probe record: opcode 0xC5, data in, 4 bytes into `answer` (zeroed here), argument
// FF 02 00 00.
NvUSBRequest ProbeRequest(ProbeAnswer& answer);

} // namespace tessavo::scanner
