// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessavo::scansim::usbip {

// The scanner's memory card as a disk of 512-byte sectors: a partition table with one FAT16
// partition that holds a copy of a folder tree (the card folder, its pictures in DCIM/100MEDIA),
// long names included. Held in memory: writes change the copy, never the folder.
class FatMedium {
public:
  static constexpr std::uint32_t kSectorSize = 512;
  // Where the partition starts, as a card's own formatting puts it (1 MiB in).
  static constexpr std::uint32_t kPartitionStart = 2048;

  // The card holding `root`'s files and folders (sorted by name; links followed, other kinds of
  // file left out). Nothing, with the reason in `error`, when a file cannot be read, a name
  // cannot be written on FAT (not UTF-8, longer than 255 characters), the tree is deeper than 8
  // folders, has more than 4096 entries, or holds more than 1 GiB.
  static std::optional<FatMedium> FromFolder(const std::filesystem::path& root, std::string& error);

  std::uint64_t SectorCount() const { return image_.size() / kSectorSize; }
  // Copies `count` sectors from `lba` into `out`; false, with nothing copied, beyond the end.
  bool Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) const;
  // Copies `count` sectors from `in` to `lba`; false, with nothing written, beyond the end.
  bool Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* in);
  std::span<const std::uint8_t> Bytes() const { return image_; }

private:
  explicit FatMedium(std::vector<std::uint8_t> image) : image_(std::move(image)) {}
  std::vector<std::uint8_t> image_;
};

// The 8.3 name (11 bytes, blank-padded) under which `name` is stored among `taken` (names
// already used in that folder), and whether a long name must go with it: none when `name` is
// already a valid upper-case 8.3 name, else a basis of its letters and digits with "~N".
struct ShortName {
  std::string bytes; // 11 bytes
  bool needsLongName = false;
};
ShortName MakeShortName(const std::string& name, const std::vector<std::string>& taken);
// The checksum of an 8.3 name that each of its long-name entries carries.
std::uint8_t ShortNameChecksum(const std::string& shortName);

} // namespace tessavo::scansim::usbip
