// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scansim/SimulatedScanner.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessavo::scansim {

// Serves one simulated scanner as drive `letter` on the Unix socket named after the letter in
// `folder` (see SocketDrives for what clients find there). One thread serves every client in
// turn, as one device answers one request at a time; each client is one open volume. A silent
// device's requests get no reply; an unplugged one's socket leaves the folder until it returns.
class ScanSimServer {
public:
  ScanSimServer(std::filesystem::path folder, char letter, SimulatedScanner& device,
                std::filesystem::path cardFolder = {});
  // Removes the socket and the card link.
  ~ScanSimServer();
  ScanSimServer(const ScanSimServer&) = delete;
  ScanSimServer& operator=(const ScanSimServer&) = delete;

  // Creates the folder when missing and listens on the drive's socket. False with `error` set
  // when the socket cannot be made, or another server already serves the letter there.
  bool Start(std::string& error);
  // Serves requests until `stopFd` becomes readable.
  void Serve(int stopFd);

private:
  struct Client {
    int id = 0;
    std::vector<std::uint8_t> input;
  };
  // Hides the socket while the device is unplugged (SimulatedScanner::SetVanish) and brings it
  // back when the device returns.
  void FollowPresence();
  bool ServeClient(int fd, Client& client);
  bool HandleRequests(int fd, Client& client);

  std::filesystem::path folder_;
  char letter_;
  SimulatedScanner& device_;
  std::filesystem::path cardFolder_;
  std::filesystem::path socketPath_;
  std::filesystem::path hiddenPath_; // where the socket waits while the device is unplugged
  bool hidden_ = false;
  int listenFd_ = -1;
  bool madeCardLink_ = false;
  std::map<int, Client> clients_;
  int nextClient_ = 1;
};

} // namespace tessavo::scansim
