#pragma once

#include "scanner/ScsiVolume.h"
#include "scanner/ServiceEvent.h"

#include <memory>
#include <string>
#include <vector>

namespace tessavo::scanner {

// Kind of a drive; only removable drives are ever opened by the link.
enum class DriveType { NoDrive, Removable, Fixed };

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
  // Opens, or creates when nobody has yet, the service event of `letter`; null when neither
  // works.
  virtual std::unique_ptr<ServiceEvent> OpenServiceEvent(char letter) = 0;
  // The folder where the drive's memory card is mounted; empty when it is not mounted.
  virtual std::string CardFolder(char letter) = 0;
};

} // namespace tessavo::scanner
