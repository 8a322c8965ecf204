// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/ScsiVolume.h"
#include "scanner/ServiceEvent.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessavo::scanner {

// Kind of a drive; only removable drives are ever opened by the link.
enum class DriveType { NoDrive, Removable, Fixed };

// Why a drive's volume could not be opened: kept so that a program that finds no scanner can say
// which drive it could not look at, and why (mostly a missing permission on the node).
struct VolumeOpenFailure {
  std::string disk; // the drive as the system names it, e.g. /dev/sdc
  std::string node; // what was opened for it, e.g. /dev/sg2
  int error = 0;    // errno of the failed open
};

// The drives of the machine as the scanner link sees them: drive letters 'A'..'Z', their kind,
// their raw volume and the service event of each letter. The real one is the Linux SCSI disks;
// the simulated one serves scanners made of pictures. Chosen once when a program starts.
class DriveSystem {
public:
  virtual ~DriveSystem() = default;

  // Letters of the drives present, upper case, in the system's order.
  virtual std::vector<char> DriveLetters() = 0;
  // The kind of the drive of `letter`; NoDrive when there is none.
  virtual DriveType GetDriveType(char letter) = 0;
  // Opens the raw volume of `letter` for reading and writing; null when it cannot be opened.
  virtual std::unique_ptr<ScsiVolume> OpenVolume(char letter) = 0;
  // Why the last OpenVolume of `letter` failed; nothing when it worked, was never tried, or this
  // drive system keeps no reasons.
  virtual std::optional<VolumeOpenFailure> LastOpenFailure(char /*letter*/) const {
    return std::nullopt;
  }
  // Opens, or creates when nobody has yet, the service event of `letter`; null when neither
  // works.
  virtual std::unique_ptr<ServiceEvent> OpenServiceEvent(char letter) = 0;
  // The folder where the drive's memory card is mounted; empty when it is not mounted.
  virtual std::string CardFolder(char letter) = 0;
};

} // namespace tessavo::scanner
