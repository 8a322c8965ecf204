// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scansim/SimulatedScanner.h"
#include "scansim/usbip/FatMedium.h"
#include "scansim/usbip/MassStorage.h"
#include "scansim/usbip/UsbIpWire.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessavo::scansim::usbip {

// The USB ids the simulated scanner shows; from the range kept for testing.
inline constexpr std::uint16_t kVendorId = 0x1209;
inline constexpr std::uint16_t kProductId = 0x0001;
// The bus id under which the device is exported (`usbip attach -b 1-1`).
inline constexpr const char* kBusId = "1-1";

// The description of the simulated scanner that the device list and the import reply carry.
ExportedDevice ScannerDevice();

// Serves one simulated scanner as a USB/IP device on a TCP port: any number of clients may ask
// for the device list, one at a time imports the device, after which its connection carries the
// device's URBs (the kernel's vhci-hcd speaks on it once `usbip attach` or a program writing to
// vhci's attach file has handed it over). While the device model is unplugged, the connection
// is closed, which the host sees as the device unplugged, and imports are refused until it
// returns. One thread serves everything in turn, as one device answers one request at a time.
class UsbIpServer {
public:
  // `address` is a numeric IPv4 or IPv6 address; `medium` may be null (a scanner without a
  // card). Both the device and the medium must outlive the server.
  UsbIpServer(std::string address, std::uint16_t port, SimulatedScanner& device, FatMedium* medium);
  ~UsbIpServer();
  UsbIpServer(const UsbIpServer&) = delete;
  UsbIpServer& operator=(const UsbIpServer&) = delete;

  // Listens; false with `error` set when the address is not numeric or the port cannot be had.
  bool Start(std::string& error);
  // The port listened on (the one chosen by the system when 0 was asked for).
  std::uint16_t Port() const { return port_; }
  // Serves until `stopFd` becomes readable.
  void Serve(int stopFd);
  // Receives a line when a host attaches or detaches, or a connection breaks the protocol.
  void SetEventSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

private:
  struct Pending {
    std::uint32_t seqnum = 0;
    std::uint32_t length = 0;
  };
  struct Connection {
    bool imported = false;
    std::vector<std::uint8_t> input;
    std::unique_ptr<MassStorage> storage;
    std::uint8_t configuration = 0;
    std::deque<Pending> heldIn; // bulk IN transfers the device has not answered yet
  };
  // False when the connection is to be closed.
  bool Receive(int fd, Connection& connection);
  bool HandleOperation(int fd, Connection& connection);
  bool HandleUrbs(int fd, Connection& connection);
  bool Submit(int fd, Connection& connection, const UrbCommand& command,
              std::span<const std::uint8_t> out);
  std::vector<std::uint8_t> Control(Connection& connection, const SetupPacket& setup,
                                    std::int32_t& status);
  bool ServeHeld(int fd, Connection& connection);
  bool Send(int fd, std::span<const std::uint8_t> bytes);
  void Close(int fd);
  void Emit(const std::string& line);

  std::string address_;
  std::uint16_t port_;
  SimulatedScanner& device_;
  FatMedium* medium_;
  int listenFd_ = -1;
  std::map<int, Connection> connections_;
  int nextClient_ = 1;
  std::function<void(const std::string&)> sink_;
};

} // namespace tessavo::scansim::usbip
