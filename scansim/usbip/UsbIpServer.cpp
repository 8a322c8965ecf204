// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/usbip/UsbIpServer.h"

#include "scansim/client/SocketProtocol.h"
#include "scansim/usbip/Bytes.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessavo::scansim::usbip {
namespace {

constexpr std::chrono::seconds kSendLimit{5};
constexpr std::chrono::milliseconds kPresenceCheck{20};
// No transfer of a mass storage device comes near this; a larger one is not a host speaking.
constexpr std::uint32_t kLargestTransfer = 16U << 20;
constexpr std::uint32_t kMostIsoPackets = 1024;
constexpr std::uint8_t kBulkIn = 1;  // endpoint 0x81
constexpr std::uint8_t kBulkOut = 2; // endpoint 0x02

std::vector<std::uint8_t> DeviceDescriptor() {
  std::vector<std::uint8_t> d = {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0, 0, 0, 0, 0x03, 0x01, 1, 2, 3, 1};
  PutLe16(&d[8], kVendorId);
  PutLe16(&d[10], kProductId);
  return d;
}

std::vector<std::uint8_t> ConfigurationDescriptor() {
  return {9, 2, 32, 0, 1, 1, 0, 0x80, 50,             // one interface, bus powered, 100 mA
          9, 4, 0, 0, 2, 0x08, 0x06, 0x50, 0,         // mass storage, SCSI, Bulk-Only
          7, 5, 0x80 | kBulkIn, 0x02, 0x00, 0x02, 0,  // bulk IN, 512 bytes
          7, 5, kBulkOut, 0x02, 0x00, 0x02, 0};       // bulk OUT, 512 bytes
}

std::vector<std::uint8_t> StringDescriptor(std::uint8_t index) {
  if (index == 0) return {4, 3, 0x09, 0x04}; // US English
  static const char* const kTexts[] = {"Tessavo", "Handheld Scanner", "TSV000000001"};
  if (index > 3) return {};
  const std::string text = kTexts[index - 1];
  std::vector<std::uint8_t> d(2 + 2 * text.size());
  d[0] = static_cast<std::uint8_t>(d.size());
  d[1] = 3;
  for (std::size_t i = 0; i < text.size(); ++i) d[2 + 2 * i] = static_cast<std::uint8_t>(text[i]);
  return d;
}

} // namespace

ExportedDevice ScannerDevice() {
  ExportedDevice device;
  device.path = "/sys/devices/platform/tessavo-scansim/usb1/1-1";
  device.busId = kBusId;
  device.vendor = kVendorId;
  device.product = kProductId;
  device.bcdDevice = 0x0103;
  device.interfaces = {{0x08, 0x06, 0x50}};
  return device;
}

UsbIpServer::UsbIpServer(std::string address, std::uint16_t port, SimulatedScanner& device,
                         FatMedium* medium)
    : address_(std::move(address)), port_(port), device_(device), medium_(medium) {}

UsbIpServer::~UsbIpServer() {
  for (const auto& [fd, connection] : connections_) ::close(fd);
  if (listenFd_ >= 0) ::close(listenFd_);
}

bool UsbIpServer::Start(std::string& error) {
  sockaddr_storage storage{};
  socklen_t size = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (::inet_pton(AF_INET, address_.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port_);
    size = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address_.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port_);
    size = sizeof *v6;
  } else {
    error = "\"" + address_ + "\" is not a numeric IPv4 or IPv6 address";
    return false;
  }
  listenFd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int on = 1;
  if (listenFd_ >= 0) ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&storage), size) != 0 ||
      ::listen(listenFd_, 8) != 0) {
    error = "cannot listen on " + address_ + " port " + std::to_string(port_) + ": " +
            std::strerror(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&storage), &size) == 0)
    port_ = ntohs(storage.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
  return true;
}

void UsbIpServer::Emit(const std::string& line) {
  if (sink_) sink_(line);
}

void UsbIpServer::Close(int fd) {
  const auto found = connections_.find(fd);
  if (found == connections_.end()) return;
  if (found->second.imported) Emit("usbip: the host let go of the scanner");
  ::close(fd);
  connections_.erase(found);
}

void UsbIpServer::Serve(int stopFd) {
  for (;;) {
    const bool present = device_.Present();
    if (!present) {
      // Unplugged: the host loses the device with its connection.
      std::vector<int> imported;
      for (const auto& [fd, connection] : connections_)
        if (connection.imported) imported.push_back(fd);
      for (int fd : imported) {
        Emit("usbip: unplugged: the host loses the scanner");
        connections_[fd].imported = false;
        Close(fd);
      }
    }
    std::vector<pollfd> watched = {{stopFd, POLLIN, 0}, {listenFd_, POLLIN, 0}};
    for (const auto& [fd, connection] : connections_) watched.push_back({fd, POLLIN, 0});
    const int wait = present ? -1 : static_cast<int>(kPresenceCheck.count());
    if (::poll(watched.data(), watched.size(), wait) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0) return;
    if (watched[1].revents & POLLIN) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        connections_[fd] = Connection{};
      }
    }
    for (std::size_t i = 2; i < watched.size(); ++i) {
      if (watched[i].revents == 0) continue;
      const int fd = watched[i].fd;
      const auto found = connections_.find(fd);
      if (found != connections_.end() && !Receive(fd, found->second)) Close(fd);
    }
  }
}

bool UsbIpServer::Receive(int fd, Connection& connection) {
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0) {
      connection.input.insert(connection.input.end(), chunk, chunk + got);
      if (got < static_cast<ssize_t>(sizeof chunk)) break;
    } else if (got == 0) {
      return false;
    } else if (errno == EAGAIN) {
      break;
    } else if (errno != EINTR) {
      return false;
    }
  }
  return connection.imported ? HandleUrbs(fd, connection) : HandleOperation(fd, connection);
}

bool UsbIpServer::Send(int fd, std::span<const std::uint8_t> bytes) {
  return SendAll(fd, bytes.data(), bytes.size(), kSendLimit);
}

bool UsbIpServer::HandleOperation(int fd, Connection& connection) {
  if (connection.input.size() < kOpHeaderSize) return true;
  const OpHeader header =
      DecodeOpHeader(std::span<const std::uint8_t, kOpHeaderSize>(connection.input.data(), kOpHeaderSize));
  if (header.code == kOpReqDevlist) {
    Send(fd, EncodeDevlistReply(ScannerDevice()));
    return false; // a list request ends its connection
  }
  if (header.code != kOpReqImport) {
    Emit("usbip: a connection spoke no USB/IP; closed");
    return false;
  }
  if (connection.input.size() < kOpHeaderSize + kBusIdSize) return true;
  const std::string busId = DecodeBusId(
      std::span<const std::uint8_t, kBusIdSize>(connection.input.data() + kOpHeaderSize, kBusIdSize));
  connection.input.erase(connection.input.begin(),
                         connection.input.begin() + static_cast<long>(kOpHeaderSize + kBusIdSize));
  bool taken = false;
  for (const auto& [other, state] : connections_) taken = taken || state.imported;
  if (busId != kBusId || taken || !device_.Present()) {
    Emit("usbip: import of \"" + busId + "\" refused: " +
         (busId != kBusId ? "no such device" : taken ? "already attached" : "unplugged"));
    Send(fd, EncodeImportReply(nullptr));
    return false;
  }
  const ExportedDevice device = ScannerDevice();
  if (!Send(fd, EncodeImportReply(&device))) return false;
  connection.imported = true;
  connection.storage = std::make_unique<MassStorage>(device_, medium_, nextClient_++);
  Emit("usbip: a host attached the scanner");
  return HandleUrbs(fd, connection);
}

bool UsbIpServer::HandleUrbs(int fd, Connection& connection) {
  for (;;) {
    if (connection.input.size() < kUrbHeaderSize) return true;
    const auto command = DecodeUrbCommand(
        std::span<const std::uint8_t, kUrbHeaderSize>(connection.input.data(), kUrbHeaderSize));
    if (!command || command->length > kLargestTransfer ||
        (command->isoPackets != 0xFFFFFFFF && command->isoPackets > kMostIsoPackets)) {
      Emit("usbip: the host sent a malformed command; connection closed");
      return false;
    }
    std::size_t needed = kUrbHeaderSize;
    std::size_t outLength = 0;
    if (command->command == kCmdSubmit) {
      if (command->direction == kDirOut) outLength = command->length;
      const std::uint32_t packets = command->isoPackets == 0xFFFFFFFF ? 0 : command->isoPackets;
      needed += outLength + 16 * std::size_t{packets};
    }
    if (connection.input.size() < needed) return true;
    const std::vector<std::uint8_t> out(connection.input.begin() + kUrbHeaderSize,
                                        connection.input.begin() + static_cast<long>(kUrbHeaderSize + outLength));
    connection.input.erase(connection.input.begin(), connection.input.begin() + static_cast<long>(needed));

    if (command->command == kCmdUnlink) {
      // An unlinked transfer that is still held is dropped unanswered; one already answered
      // has nothing left to cancel.
      std::int32_t status = kStatusOk;
      for (auto it = connection.heldIn.begin(); it != connection.heldIn.end(); ++it) {
        if (it->seqnum == command->unlinkSeqnum) {
          connection.heldIn.erase(it);
          status = kStatusUnlinked;
          break;
        }
      }
      if (!Send(fd, EncodeRetUnlink(command->seqnum, status))) return false;
      continue;
    }
    if (!Submit(fd, connection, *command, out)) return false;
    if (!device_.Present()) return true; // the serve loop unplugs it
  }
}

bool UsbIpServer::Submit(int fd, Connection& connection, const UrbCommand& command,
                         std::span<const std::uint8_t> out) {
  const std::uint32_t endpoint = command.endpoint & 0x0F;
  std::int32_t status = kStatusOk;
  if (endpoint == 0) {
    std::vector<std::uint8_t> data = Control(connection, DecodeSetup(command.setup), status);
    if (command.direction == kDirIn) {
      if (data.size() > command.length) data.resize(command.length);
    } else {
      data.clear();
    }
    return Send(fd, EncodeRetSubmit(command.seqnum, status, data,
                                    status == kStatusOk ? static_cast<std::uint32_t>(out.size()) : 0));
  }
  if (endpoint == kBulkOut && command.direction == kDirOut) {
    status = connection.storage->BulkOut(out);
    if (!Send(fd, EncodeRetSubmit(command.seqnum, status, {},
                                  status == kStatusOk ? static_cast<std::uint32_t>(out.size()) : 0)))
      return false;
    return ServeHeld(fd, connection);
  }
  if (endpoint == kBulkIn && command.direction == kDirIn) {
    connection.heldIn.push_back({command.seqnum, command.length});
    return ServeHeld(fd, connection);
  }
  return Send(fd, EncodeRetSubmit(command.seqnum, kStatusStall, {}));
}

bool UsbIpServer::ServeHeld(int fd, Connection& connection) {
  while (!connection.heldIn.empty()) {
    const Pending next = connection.heldIn.front();
    std::int32_t status = kStatusOk;
    const auto data = connection.storage->BulkIn(next.length, status);
    if (!data) return true; // the device keeps the host waiting
    connection.heldIn.pop_front();
    if (!Send(fd, EncodeRetSubmit(next.seqnum, status, *data))) return false;
  }
  return true;
}

std::vector<std::uint8_t> UsbIpServer::Control(Connection& connection, const SetupPacket& setup,
                                               std::int32_t& status) {
  status = kStatusOk;
  const auto type = static_cast<std::uint8_t>(setup.value >> 8);
  const auto index = static_cast<std::uint8_t>(setup.value);
  switch (setup.requestType << 8 | setup.request) {
  case 0x8006: { // GET_DESCRIPTOR
    std::vector<std::uint8_t> descriptor = type == 1   ? DeviceDescriptor()
                                           : type == 2 ? ConfigurationDescriptor()
                                           : type == 3 ? StringDescriptor(index)
                                                       : std::vector<std::uint8_t>();
    // No device qualifier or other-speed configuration: a high-speed-only device stalls them.
    if (descriptor.empty()) status = kStatusStall;
    return descriptor;
  }
  case 0x8008: // GET_CONFIGURATION
    return {connection.configuration};
  case 0x0009: // SET_CONFIGURATION
    if (setup.value > 1) {
      status = kStatusStall;
    } else {
      connection.configuration = static_cast<std::uint8_t>(setup.value);
      connection.storage->Reset();
    }
    return {};
  case 0x0001: // CLEAR_FEATURE (device)
  case 0x0005: // SET_ADDRESS: the host controller's business
  case 0x0003: // SET_FEATURE
  case 0x0101: // CLEAR_FEATURE (interface)
  case 0x0102: // CLEAR_FEATURE (endpoint): nothing here halts for long
  case 0x010B: // SET_INTERFACE
    return {};
  case 0x8000: // GET_STATUS (device, interface, endpoint)
  case 0x8100:
  case 0x8200:
    return {0, 0};
  case 0x810A: // GET_INTERFACE
    return {0};
  case 0xA1FE: // GET MAX LUN: one logical unit
    return {0};
  case 0x21FF: // Bulk-Only Mass Storage Reset
    connection.storage->Reset();
    return {};
  default:
    status = kStatusStall;
    return {};
  }
}

} // namespace tessavo::scansim::usbip
