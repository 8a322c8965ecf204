// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scansim/SimulatedScanner.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace tessavo::scansim::usbip {

// Where the USB/IP device listens.
struct UsbIpEndpoint {
  std::string address = "127.0.0.1";
  std::uint16_t port = 3240;
};

// "[ADDRESS:]PORT" as `--usbip` takes it: a port from 1 to 65535, after an optional numeric
// IPv4 address or a bracketed IPv6 one ("[::1]:3240"); the address defaults to 127.0.0.1, so
// that the device is not offered to the network unless asked. Nothing, with the reason in
// `error`, for anything else.
std::optional<UsbIpEndpoint> ParseEndpoint(const std::string& text, std::string& error);

// tessavo-scansim --usbip: builds the card from `cardFolder` (none when empty), serves `device`
// on `endpoint` until `stopFd` becomes readable, and says on `out` where it listens and on `err`
// what went wrong. Returns 0 once stopped, 4 when the card cannot be built or the port cannot be
// had.
int ServeUsbIp(const UsbIpEndpoint& endpoint, SimulatedScanner& device,
               const std::string& cardFolder, int stopFd, std::FILE* out, std::FILE* err);

} // namespace tessavo::scansim::usbip
