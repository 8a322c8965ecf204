#include "scanner/NvUSBRequest.h"

namespace tessavo::scanner {
namespace {

std::uint8_t Byte(std::uint32_t value, int shift) {
  return static_cast<std::uint8_t>(value >> shift);
}

} // namespace

CommandBlock BuildCommandBlock(const NvUSBRequest& request) {
  return CommandBlock{request.opcode,
                      0x07,
                      Byte(request.address, 24),
                      Byte(request.address, 16),
                      Byte(request.address, 8),
                      Byte(request.address, 0),
                      Byte(request.length, 24),
                      Byte(request.length, 16),
                      Byte(request.length, 8),
                      Byte(request.length, 0),
                      Byte(request.argument, 0),
                      Byte(request.argument, 8),
                      Byte(request.argument, 16),
                      Byte(request.argument, 24),
                      Byte(request.extra, 0),
                      Byte(request.extra, 8)};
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
  answer = {};
  return VendorRequest(kDataIn, VendorArgument(kServiceClass, kProbeSignature), answer.data(),
                       static_cast<std::uint32_t>(answer.size()));
}

} // namespace tessavo::scanner
