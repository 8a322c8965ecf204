// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/linux/LinuxDriveSystem.h"

#include "scanner/linux/LockFileEvent.h"
#include "scanner/linux/MountInfo.h"
#include "scanner/linux/SgVolume.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace tessavo::scanner {
namespace {

namespace fs = std::filesystem;

// The first line of a small sysfs attribute, without its line end; empty when unreadable.
std::string ReadAttribute(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// "sg" followed by digits only: the name is used in a /dev path.
bool IsGenericNodeName(const std::string& name) {
  // The minimum of three characters rejects a bare "sg", which the digit loop below would let
  // through.
  if (name.size() < 3 || name.compare(0, 2, "sg") != 0) return false;
  for (std::size_t i = 2; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

} // namespace

std::string DiskName(char letter) {
  if (letter < 'A' || letter > 'Z') return {};
  // 'C' is 2 past 'A', so it gives "sdc".
  return std::string("sd") + static_cast<char>(letter - 'A' + 'a');
}

std::string GenericNodeName(const fs::path& blockFolder) {
  std::error_code error;
  // device/generic links to the sg class device; device/scsi_generic/ holds it by name too.
  const fs::path link = fs::read_symlink(blockFolder / "device" / "generic", error);
  // Just the last part of the link's target is kept: a target ending in scsi_generic/sg2 gives
  // "sg2".
  std::string name = error ? std::string() : link.filename().string();
  if (IsGenericNodeName(name)) return name;
  // With the error code passed in, a missing folder gives an empty range instead of an exception,
  // and the result is an empty name.
  for (const auto& entry : fs::directory_iterator(blockFolder / "device" / "scsi_generic", error)) {
    if (IsGenericNodeName(entry.path().filename().string()))
      return entry.path().filename().string();
  }
  return {};
}

LinuxDriveSystem::LinuxDriveSystem(Clock& clock, LinuxDrivePaths paths)
    : clock_(clock), paths_(std::move(paths)) {}

fs::path LinuxDriveSystem::BlockFolder(char letter) const {
  const std::string disk = DiskName(letter);
  return disk.empty() ? fs::path() : paths_.sys / "block" / disk;
}

std::vector<char> LinuxDriveSystem::DriveLetters() {
  std::vector<char> letters;
  std::error_code error;
  // A folder that cannot be examined counts as absent, because this overload reports errors
  // through `error` and returns false.
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (fs::exists(BlockFolder(letter), error)) letters.push_back(letter);
  return letters;
}

DriveType LinuxDriveSystem::GetDriveType(char letter) {
  const fs::path folder = BlockFolder(letter);
  std::error_code error;
  if (folder.empty() || !fs::exists(folder, error)) return DriveType::NoDrive;
  // An unreadable attribute comes back empty and so counts as Fixed.
  return ReadAttribute(folder / "removable") == "1" ? DriveType::Removable : DriveType::Fixed;
}

fs::path LinuxDriveSystem::GenericNode(char letter) const {
  const fs::path folder = BlockFolder(letter);
  if (folder.empty()) return {};
  const std::string name = GenericNodeName(folder);
  return name.empty() ? fs::path() : paths_.dev / name;
}

std::unique_ptr<ScsiVolume> LinuxDriveSystem::OpenVolume(char letter) {
  const fs::path node = GenericNode(letter);
  if (node.empty()) return nullptr;
  // A non-empty node proves the letter is within A to Z, so the slot is 0 to 25 and fits
  // openFailures_.
  const auto slot = static_cast<std::size_t>(letter - 'A');
  int error = 0;
  auto volume = SgVolume::Open(node.string(), &error);
  if (volume != nullptr) {
    openFailures_[slot].reset();
    volume->SetMaxTransferBytes(MaxTransferBytes(letter));
  } else {
    openFailures_[slot] = VolumeOpenFailure{(paths_.dev / BlockFolder(letter).filename()).string(),
                                            node.string(), error};
  }
  return volume;
}

std::uint32_t LinuxDriveSystem::MaxTransferBytes(char letter) const {
  const fs::path folder = BlockFolder(letter);
  if (folder.empty()) return 0;
  const std::string text = ReadAttribute(folder / "queue" / "max_hw_sectors_kb");
  std::uint32_t kib = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), kib);
  // Anything but a plain number, or more than the 32-bit byte count holds, says nothing useful.
  if (error != std::errc() || end != text.data() + text.size() || kib > 0x3FFFFF) return 0;
  // A text of "512" gives 524288. The largest accepted value, 0x3FFFFF, gives 0xFFFFFC00; one more
  // would wrap round to 0.
  return kib * 1024;
}

std::optional<VolumeOpenFailure> LinuxDriveSystem::LastOpenFailure(char letter) const {
  // The check comes before the subtraction because any other letter would index outside the array.
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return openFailures_[static_cast<std::size_t>(letter - 'A')];
}

std::unique_ptr<ServiceEvent> LinuxDriveSystem::OpenServiceEvent(char letter) {
  const std::string name = ServiceEventName(letter);
  if (paths_.lockFolder.empty()) return LockFileEvent::OpenSystemWide(name, clock_);
  return LockFileEvent::Open(paths_.lockFolder, name, clock_);
}

std::string LinuxDriveSystem::CardFolder(char letter) {
  const fs::path folder = BlockFolder(letter);
  if (folder.empty()) return {};
  std::ifstream in(paths_.mountInfo);
  std::ostringstream text;
  // The mount table is read once per call, so both candidates below are matched against the same
  // text.
  text << in.rdbuf();
  const std::string disk = folder.filename().string();
  // The whole disk is tried before its first partition, since a card may be formatted without a
  // partition table. Drive B tries sdb, then sdb/sdb1.
  for (const fs::path& device : {folder, folder / (disk + "1")}) {
    const std::string number = ReadAttribute(device / "dev");
    // A disk without a first partition has no such folder, so its number reads as empty and is
    // skipped.
    if (number.empty()) continue;
    std::string mountPoint = MountPointOf(text.str(), number);
    if (!mountPoint.empty()) return mountPoint;
  }
  return {};
}

} // namespace tessavo::scanner
