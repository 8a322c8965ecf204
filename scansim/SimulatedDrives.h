// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/Clock.h"
#include "scanner/DriveSystem.h"
#include "scansim/SimulatedScanner.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace tessavo::scansim {

// A drive system made of simulated drives, in-process: scanners and ordinary disks behind drive
// letters, listed in letter order. Requests reach the scanners directly, their reply delays pass
// on the given clock, and the service events are lock files in `eventFolder` (so tests can run
// side by side). See SimulatedScanner for a test's set-up.
class SimulatedDrives final : public scanner::DriveSystem {
public:
  SimulatedDrives(scanner::Clock& clock, std::filesystem::path eventFolder);
  ~SimulatedDrives() override;

  // A removable drive with a scanner behind `letter` ('A'..'Z'); replaces what was there.
  SimulatedScanner& AddScanner(char letter, SimulatedScannerOptions options = {});
  // A drive of the given kind that answers every request without data, like a disk that does
  // not know the vendor protocol.
  void AddDisk(char letter, scanner::DriveType type);
  // A removable drive whose volume never opens: each OpenVolume fails with errno `error` (EACCES:
  // a scanner whose node the user may not open), kept as its LastOpenFailure.
  void RefuseDrive(char letter, int error);
  // Unplugs the drive: it leaves the list and its open volumes fail every request.
  void RemoveDrive(char letter);
  // Plugs the scanner of drive `from` in again as drive `to`.
  void MoveScanner(char from, char to);
  // The folder that stands for the drive's memory card.
  void SetCardFolder(char letter, std::string folder);

  // The scanner behind `letter`, or null.
  SimulatedScanner* Scanner(char letter);
  // Volumes of `letter` opened so far, and open now.
  int VolumesOpened(char letter) const;
  int VolumesOpen(char letter) const;
  // Service events opened through this drive system so far.
  int EventsOpened() const { return eventsOpened_; }
  // Takes the service event of `letter` as another program would; destroying the returned
  // object is that program ending.
  std::unique_ptr<scanner::ServiceEvent> TakeServiceEvent(char letter);

  std::vector<char> DriveLetters() override;
  scanner::DriveType GetDriveType(char letter) override;
  std::unique_ptr<scanner::ScsiVolume> OpenVolume(char letter) override;
  std::optional<scanner::VolumeOpenFailure> LastOpenFailure(char letter) const override;
  std::unique_ptr<scanner::ServiceEvent> OpenServiceEvent(char letter) override;
  std::string CardFolder(char letter) override;

private:
  struct Drive;
  class Volume;

  scanner::Clock& clock_;
  std::filesystem::path eventFolder_;
  mutable std::mutex mutex_;
  std::map<char, std::shared_ptr<Drive>> drives_;
  int nextClient_ = 1;
  std::atomic<int> eventsOpened_{0};
};

} // namespace tessavo::scansim
