// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/NvUSBRequest.h"

#include "base/ByteOrder.h"

namespace tessavo::scanner {

// Address and length go most significant first; the vendor argument and the extra word least
// significant first.
CommandBlock BuildCommandBlock(const NvUSBRequest& request) {
  CommandBlock block{};
  block[0] = request.opcode;
  block[1] = 0x07;
  WriteBigEndian32(block, 2, request.address);
  WriteBigEndian32(block, 6, request.length);
  // Get-data request 3, argument 0x00030102, lands in bytes 10 to 13 as 02 01 03 00.
  WriteLittleEndian32(block, 10, request.argument);
  WriteLittleEndian16(block, 14, request.extra);
  return block;
}

NvUSBRequest VendorRequest(std::uint8_t direction, std::uint32_t argument, void* data,
                           std::uint32_t length) {
  NvUSBRequest request;
  request.opcode = kVendorOpcode;
  request.direction = direction;
  request.data = data;
  request.length = length;
  request.argument = argument;
  return request;
}

NvUSBRequest ProbeRequest(ProbeAnswer& answer) {
  // Cleared first so that an earlier signature cannot pass for a new answer; the record keeps a
  // pointer into `answer`, which must outlive the request.
  answer = {};
  return VendorRequest(kDataIn, VendorArgument(kServiceClass, kProbeSignature), answer.data(),
                       static_cast<std::uint32_t>(answer.size()));
}

} // namespace tessavo::scanner
