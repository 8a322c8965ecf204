// SPDX-License-Identifier: GPL-3.0-or-later
// kernel_attach ADDRESS PORT VHCI_PORT: imports the simulated scanner's USB/IP device and hands
// the connection to the kernel's vhci-hcd, as `usbip attach` does, without the usbip tools.
#include "scansim/usbip/Bytes.h"
#include "scansim/usbip/UsbIpWire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

using namespace tessavo::scansim::usbip;

namespace {

bool ReadAll(int fd, std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::recv(fd, data, size, 0);
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "kernel_attach: %s\n", what.c_str());
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: kernel_attach ADDRESS PORT VHCI_PORT");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[2])));
  if (::inet_pton(AF_INET, argv[1], &address.sin_addr) != 1) return Fail("bad address");
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return Fail(std::string("cannot connect: ") + std::strerror(errno));

  std::uint8_t request[kOpHeaderSize + kBusIdSize] = {};
  PutBe16(request, kProtocolVersion);
  PutBe16(request + 2, kOpReqImport);
  std::memcpy(request + kOpHeaderSize, "1-1", 3);
  if (::send(fd, request, sizeof request, 0) != static_cast<ssize_t>(sizeof request))
    return Fail("cannot send the import request");
  std::uint8_t reply[kOpHeaderSize + kPathSize + kBusIdSize + 24] = {};
  if (!ReadAll(fd, reply, kOpHeaderSize)) return Fail("no reply to the import request");
  const std::uint32_t status = GetBe32(reply + 4);
  if (GetBe16(reply + 2) != kOpRepImport || status != 0)
    return Fail("import refused (status " + std::to_string(status) + ")");
  if (!ReadAll(fd, reply + kOpHeaderSize, sizeof reply - kOpHeaderSize))
    return Fail("the import reply is cut off");
  const std::uint8_t* device = reply + kOpHeaderSize + kPathSize + kBusIdSize;
  const std::uint32_t devid = GetBe32(device) << 16 | GetBe32(device + 4);
  const std::uint32_t speed = GetBe32(device + 8);

  std::ofstream attach("/sys/devices/platform/vhci_hcd.0/attach");
  attach << argv[3] << ' ' << fd << ' ' << devid << ' ' << speed << std::flush;
  if (!attach) return Fail(std::string("vhci-hcd refused the device: ") + std::strerror(errno));
  // The kernel holds its own reference to the socket now.
  ::close(fd);
  return 0;
}
