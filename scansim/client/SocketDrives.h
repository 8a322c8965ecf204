// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/Clock.h"
#include "scanner/DriveSystem.h"

#include <filesystem>

namespace tessavo::scansim {

// The drives that tessavo-scansim serves in a folder, as another process sees them: every socket
// named after one letter 'A'..'Z' is a removable drive; its service event is the lock file
// "NVUSB_EVENT_" + letter in the same folder; "<letter>.card" links to its card folder.
class SocketDrives final : public scanner::DriveSystem {
public:
  SocketDrives(std::filesystem::path folder, scanner::Clock& clock);

  std::vector<char> DriveLetters() override;
  scanner::DriveType GetDriveType(char letter) override;
  std::unique_ptr<scanner::ScsiVolume> OpenVolume(char letter) override;
  std::unique_ptr<scanner::ServiceEvent> OpenServiceEvent(char letter) override;
  std::string CardFolder(char letter) override;

  // The socket of drive `letter` in `folder`.
  static std::filesystem::path SocketPath(const std::filesystem::path& folder, char letter);
  // The link to the card folder of drive `letter` in `folder`.
  static std::filesystem::path CardLinkPath(const std::filesystem::path& folder, char letter);

private:
  std::filesystem::path folder_;
  scanner::Clock& clock_;
};

// Connects a stream socket to the Unix socket `path`; -1 when that fails.
int ConnectUnixSocket(const std::filesystem::path& path);

} // namespace tessavo::scansim
