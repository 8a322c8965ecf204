// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/Clock.h"
#include "scanner/DriveSystem.h"

#include <array>
#include <filesystem>
#include <string>

namespace tessavo::scanner {

// Where the Linux drive system looks; tests point it at a folder tree of their own.
struct LinuxDrivePaths {
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
  std::filesystem::path mountInfo = "/proc/self/mountinfo";
  // Folder of the service events' lock files; empty: /run/lock, else the temporary folder.
  std::filesystem::path lockFolder;
};

// The SCSI disk of drive `letter` ('A'..'Z'): "sda".."sdz"; empty for any other letter.
std::string DiskName(char letter);
// The name of the SCSI generic node ("sg2") of the disk whose sysfs folder is `blockFolder`
// (sys/block/sdX): its device/generic link, else the one entry of device/scsi_generic/. Only "sg"
// followed by digits counts, since the name goes into a /dev path; empty when there is none.
std::string GenericNodeName(const std::filesystem::path& blockFolder);

// The SCSI disks sda..sdz as drives A..Z. A disk is removable when its sysfs "removable" reads 1;
// its volume is its SCSI generic node (sysfs device/generic), driven with SG_IO; its card folder
// is where the disk or its first partition is mounted.
class LinuxDriveSystem final : public DriveSystem {
public:
  explicit LinuxDriveSystem(Clock& clock, LinuxDrivePaths paths = {});

  std::vector<char> DriveLetters() override;
  DriveType GetDriveType(char letter) override;
  std::unique_ptr<ScsiVolume> OpenVolume(char letter) override;
  std::optional<VolumeOpenFailure> LastOpenFailure(char letter) const override;
  std::unique_ptr<ServiceEvent> OpenServiceEvent(char letter) override;
  std::string CardFolder(char letter) override;

  // The /dev path of the SCSI generic node of drive `letter`; empty when it has none.
  std::filesystem::path GenericNode(char letter) const;
  // The most bytes the disk of `letter` takes in one transfer (sysfs queue/max_hw_sectors_kb);
  // 0 when it does not say.
  std::uint32_t MaxTransferBytes(char letter) const;

private:
  std::filesystem::path BlockFolder(char letter) const;

  Clock& clock_;
  LinuxDrivePaths paths_;
  // The last failed open of each letter's node, cleared by the next open that works.
  std::array<std::optional<VolumeOpenFailure>, 26> openFailures_;
};

} // namespace tessavo::scanner
