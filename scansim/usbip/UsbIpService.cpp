// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/usbip/UsbIpService.h"

#include "scansim/usbip/FatMedium.h"
#include "scansim/usbip/UsbIpServer.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstdlib>

namespace tessavo::scansim::usbip {

std::optional<UsbIpEndpoint> ParseEndpoint(const std::string& text, std::string& error) {
  UsbIpEndpoint endpoint;
  std::string port = text;
  if (!text.empty() && text[0] == '[') {
    const auto close = text.find("]:");
    if (close == std::string::npos) {
      error = "an IPv6 address goes in brackets before the port: [::1]:3240";
      return std::nullopt;
    }
    endpoint.address = text.substr(1, close - 1);
    port = text.substr(close + 2);
    in6_addr parsed{};
    if (::inet_pton(AF_INET6, endpoint.address.c_str(), &parsed) != 1) {
      error = "\"" + endpoint.address + "\" is not an IPv6 address";
      return std::nullopt;
    }
  } else if (const auto colon = text.rfind(':'); colon != std::string::npos) {
    endpoint.address = text.substr(0, colon);
    port = text.substr(colon + 1);
    in_addr parsed{};
    if (::inet_pton(AF_INET, endpoint.address.c_str(), &parsed) != 1) {
      error = "\"" + endpoint.address + "\" is not a numeric IPv4 address (an IPv6 one goes in brackets)";
      return std::nullopt;
    }
  }
  char* end = nullptr;
  errno = 0;
  const long number = std::strtol(port.c_str(), &end, 10);
  if (port.empty() || errno != 0 || *end != '\0' || number < 1 || number > 65535 ||
      !(port[0] >= '0' && port[0] <= '9')) {
    error = "the port must be a number from 1 to 65535, not \"" + port + "\"";
    return std::nullopt;
  }
  endpoint.port = static_cast<std::uint16_t>(number);
  return endpoint;
}

int ServeUsbIp(const UsbIpEndpoint& endpoint, SimulatedScanner& device,
               const std::string& cardFolder, int stopFd, std::FILE* out, std::FILE* err) {
  std::optional<FatMedium> card;
  if (!cardFolder.empty()) {
    std::string error;
    card = FatMedium::FromFolder(cardFolder, error);
    if (!card) {
      std::fprintf(err, "tessavo-scansim: the card cannot be made from %s: %s\n",
                   cardFolder.c_str(), error.c_str());
      return 4;
    }
  }
  UsbIpServer server(endpoint.address, endpoint.port, device, card ? &*card : nullptr);
  server.SetEventSink([out](const std::string& line) {
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
  });
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(err, "tessavo-scansim: %s\n", error.c_str());
    return 4;
  }
  const bool v6 = endpoint.address.find(':') != std::string::npos;
  std::fprintf(out,
               "tessavo-scansim: USB/IP device %s (%04x:%04x) ready at %s%s%s:%u (%s)\n", kBusId,
               kVendorId, kProductId, v6 ? "[" : "", endpoint.address.c_str(), v6 ? "]" : "",
               static_cast<unsigned>(server.Port()),
               card ? (std::to_string(card->SectorCount() / 2048) + " MiB card").c_str()
                    : "no card");
  std::fflush(out);
  server.Serve(stopFd);
  return 0;
}

} // namespace tessavo::scansim::usbip
