// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/usbip/FatMedium.h"

#include "scansim/usbip/Bytes.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>

namespace tessavo::scansim::usbip {
namespace {

namespace fs = std::filesystem;

constexpr int kDeepest = 8;
constexpr std::size_t kMostEntries = 4096;
constexpr std::uint64_t kMostBytes = 1ULL << 30;
constexpr std::uint32_t kRootEntries = 512;
constexpr std::uint32_t kReservedSectors = 4;
// FAT16 has between 4085 and 65524 clusters: the count alone tells a reader which FAT it is.
constexpr std::uint32_t kFewestClusters = 4200;
constexpr std::uint32_t kMostClusters = 65524;
constexpr std::size_t kEntrySize = 32;
constexpr std::uint8_t kAttrDirectory = 0x10;
constexpr std::uint8_t kAttrArchive = 0x20;
constexpr std::uint8_t kAttrVolume = 0x08;
constexpr std::uint8_t kAttrLongName = 0x0F;
constexpr std::size_t kLongNameChars = 13;

struct Node {
  std::string name;
  bool folder = false;
  fs::path source;
  std::uint64_t size = 0;
  std::uint16_t date = 0x21; // 1980-01-01
  std::uint16_t time = 0;
  std::vector<Node> children;
  // Filled while laying out:
  std::vector<std::u16string> longName; // UTF-16 of the name, when it needs one
  std::string shortName;
  std::uint32_t firstCluster = 0;
  std::uint32_t clusters = 0;
};

// UTF-8 to UTF-16; nothing for bytes that are not UTF-8.
std::optional<std::u16string> Utf16(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t code = 0;
    std::size_t extra = 0;
    if (c < 0x80) {
      code = c;
    } else if ((c & 0xE0) == 0xC0) {
      code = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      code = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      code = c & 0x07;
      extra = 3;
    } else {
      return std::nullopt;
    }
    if (i + extra >= text.size()) return std::nullopt; // cut off inside a character
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return std::nullopt;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += extra + 1;
  }
  return out;
}

bool ShortNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

void DosTime(fs::file_time_type written, std::uint16_t& date, std::uint16_t& time) {
  const auto system = std::chrono::file_clock::to_sys(written);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(system);
  std::tm parts{};
  if (gmtime_r(&seconds, &parts) == nullptr || parts.tm_year < 80 || parts.tm_year > 207) return;
  date = static_cast<std::uint16_t>((parts.tm_year - 80) << 9 | (parts.tm_mon + 1) << 5 |
                                    parts.tm_mday);
  time = static_cast<std::uint16_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
}

struct Walk {
  std::size_t entries = 0;
  std::uint64_t bytes = 0;
  std::string error;
};

bool ReadFolder(const fs::path& folder, int depth, Node& node, Walk& walk) {
  if (depth > kDeepest) {
    walk.error = folder.string() + " lies more than 8 folders deep";
    return false;
  }
  std::error_code failed;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
    entries.push_back(*it);
  if (failed) {
    walk.error = "cannot read the folder " + folder.string() + ": " + failed.message();
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : entries) {
    const bool isFolder = entry.is_directory(failed);
    if (!isFolder && !entry.is_regular_file(failed)) continue; // sockets, devices, broken links
    if (++walk.entries > kMostEntries) {
      walk.error = "the card folder holds more than 4096 files and folders";
      return false;
    }
    Node child;
    child.name = entry.path().filename().string();
    child.folder = isFolder;
    child.source = entry.path();
    DosTime(entry.last_write_time(failed), child.date, child.time);
    if (isFolder) {
      if (!ReadFolder(entry.path(), depth + 1, child, walk)) return false;
    } else {
      child.size = entry.file_size(failed);
      if (failed) {
        walk.error = "cannot read " + entry.path().string() + ": " + failed.message();
        return false;
      }
      walk.bytes += child.size;
      if (walk.bytes > kMostBytes) {
        walk.error = "the card folder holds more than 1 GiB";
        return false;
      }
    }
    node.children.push_back(std::move(child));
  }
  return true;
}

// Names each child of `folder`, depth first; false with `error` for a name FAT cannot hold.
bool NameChildren(Node& folder, std::string& error) {
  std::vector<std::string> taken;
  for (Node& child : folder.children) {
    const auto wide = Utf16(child.name);
    if (!wide) {
      error = "the name of " + child.source.string() + " is not UTF-8";
      return false;
    }
    if (wide->size() > 255) {
      error = "the name of " + child.source.string() + " is longer than 255 characters";
      return false;
    }
    const ShortName name = MakeShortName(child.name, taken);
    child.shortName = name.bytes;
    taken.push_back(name.bytes);
    if (name.needsLongName) {
      for (std::size_t at = 0; at < wide->size(); at += kLongNameChars)
        child.longName.push_back(wide->substr(at, kLongNameChars));
    }
    if (child.folder && !NameChildren(child, error)) return false;
  }
  return true;
}

std::size_t EntryCount(const Node& folder, bool root) {
  std::size_t count = root ? 1 : 2; // the volume label, or "." and ".."
  for (const Node& child : folder.children) count += child.longName.size() + 1;
  return count;
}

std::uint32_t ClustersOf(std::uint64_t bytes, std::uint32_t clusterBytes) {
  return static_cast<std::uint32_t>((bytes + clusterBytes - 1) / clusterBytes);
}

// Clusters the tree below `folder` takes, with its sub-folders' entries.
std::uint64_t TreeClusters(const Node& folder, std::uint32_t clusterBytes) {
  std::uint64_t total = 0;
  for (const Node& child : folder.children) {
    if (child.folder) {
      total += ClustersOf(EntryCount(child, false) * kEntrySize, clusterBytes) +
               TreeClusters(child, clusterBytes);
    } else {
      total += ClustersOf(child.size, clusterBytes);
    }
  }
  return total;
}

void Allocate(Node& folder, std::uint32_t clusterBytes, std::uint32_t& next) {
  for (Node& child : folder.children) {
    child.clusters = child.folder ? ClustersOf(EntryCount(child, false) * kEntrySize, clusterBytes)
                                  : ClustersOf(child.size, clusterBytes);
    child.firstCluster = child.clusters == 0 ? 0 : next;
    next += child.clusters;
    if (child.folder) Allocate(child, clusterBytes, next);
  }
}

void PutShortEntry(std::uint8_t* at, const std::string& name, std::uint8_t attributes,
                   const Node* node, std::uint32_t cluster) {
  std::memcpy(at, name.data(), 11);
  at[11] = attributes;
  if (node != nullptr) {
    PutLe16(at + 14, node->time);
    PutLe16(at + 16, node->date);
    PutLe16(at + 18, node->date);
    PutLe16(at + 22, node->time);
    PutLe16(at + 24, node->date);
    if (!node->folder) PutLe32(at + 28, static_cast<std::uint32_t>(node->size));
  }
  PutLe16(at + 26, static_cast<std::uint16_t>(cluster));
}

// Writes the entries of `folder` from `at`: long-name entries, last piece first, before each
// short entry.
void PutEntries(std::uint8_t* at, const Node& folder) {
  for (const Node& child : folder.children) {
    const std::uint8_t checksum = ShortNameChecksum(child.shortName);
    const std::size_t pieces = child.longName.size();
    for (std::size_t k = pieces; k-- > 0;) {
      std::uint8_t* entry = at;
      at += kEntrySize;
      entry[0] = static_cast<std::uint8_t>((k + 1) | (k + 1 == pieces ? 0x40 : 0));
      entry[11] = kAttrLongName;
      entry[13] = checksum;
      static constexpr std::size_t kOffsets[kLongNameChars] = {1,  3,  5,  7,  9,  14, 16,
                                                               18, 20, 22, 24, 28, 30};
      const std::u16string& piece = child.longName[k];
      for (std::size_t c = 0; c < kLongNameChars; ++c) {
        // The name ends with one NUL; the rest of its last entry is filled with 0xFFFF.
        const char16_t value = c < piece.size() ? piece[c] : c == piece.size() ? u'\0' : u'\xFFFF';
        PutLe16(entry + kOffsets[c], static_cast<std::uint16_t>(value));
      }
    }
    PutShortEntry(at, child.shortName, child.folder ? kAttrDirectory : kAttrArchive, &child,
                  child.firstCluster);
    at += kEntrySize;
  }
}

struct Layout {
  std::uint8_t* fat = nullptr;
  std::uint32_t fatSectors = 0;
  std::uint8_t* data = nullptr; // cluster 2
  std::uint32_t clusterBytes = 0;
};

void Chain(const Layout& layout, std::uint32_t first, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t cluster = first + i;
    const std::uint16_t next = i + 1 == count ? 0xFFFF : static_cast<std::uint16_t>(cluster + 1);
    PutLe16(layout.fat + 2 * cluster, next);
    PutLe16(layout.fat + layout.fatSectors * FatMedium::kSectorSize + 2 * cluster, next);
  }
}

bool PutTree(const Layout& layout, const Node& folder, std::uint32_t folderCluster,
             std::string& error) {
  for (const Node& child : folder.children) {
    Chain(layout, child.firstCluster, child.clusters);
    std::uint8_t* at = layout.data + std::size_t{child.firstCluster - 2} * layout.clusterBytes;
    if (child.folder) {
      PutShortEntry(at, ".          ", kAttrDirectory, &child, child.firstCluster);
      PutShortEntry(at + kEntrySize, "..         ", kAttrDirectory, &child, folderCluster);
      PutEntries(at + 2 * kEntrySize, child);
      if (!PutTree(layout, child, child.firstCluster, error)) return false;
    } else if (child.size != 0) {
      std::ifstream in(child.source, std::ios::binary);
      in.read(reinterpret_cast<char*>(at), static_cast<std::streamsize>(child.size));
      if (!in || in.peek() != std::ifstream::traits_type::eof()) {
        error = "cannot read " + child.source.string() + " whole (did it change meanwhile?)";
        return false;
      }
    }
  }
  return true;
}

} // namespace

ShortName MakeShortName(const std::string& name, const std::vector<std::string>& taken) {
  const auto dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string base = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot + 1) : std::string();
  const bool valid = !base.empty() && base.size() <= 8 && extension.size() <= 3 &&
                     std::all_of(base.begin(), base.end(), ShortNameChar) &&
                     std::all_of(extension.begin(), extension.end(), ShortNameChar) &&
                     !(hasExtension && extension.empty());
  const auto padded = [](std::string b, std::string e) {
    b.resize(8, ' ');
    e.resize(3, ' ');
    return b + e;
  };
  if (valid) {
    std::string bytes = padded(base, extension);
    if (std::find(taken.begin(), taken.end(), bytes) == taken.end()) return {bytes, false};
  }
  const auto basis = [](const std::string& text, std::size_t most) {
    std::string out;
    for (char c : text) {
      const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
      if (ShortNameChar(upper) && out.size() < most) out.push_back(upper);
    }
    return out;
  };
  std::string stem = basis(base, 8);
  if (stem.empty()) stem = "_";
  const std::string ext = basis(extension, 3);
  for (int n = 1;; ++n) {
    const std::string tail = "~" + std::to_string(n);
    std::string bytes = padded(stem.substr(0, std::min(stem.size(), 8 - tail.size())) + tail, ext);
    if (std::find(taken.begin(), taken.end(), bytes) == taken.end()) return {bytes, true};
  }
}

std::uint8_t ShortNameChecksum(const std::string& shortName) {
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < 11 && i < shortName.size(); ++i)
    sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) +
                                    static_cast<std::uint8_t>(shortName[i]));
  return sum;
}

std::optional<FatMedium> FatMedium::FromFolder(const fs::path& root, std::string& error) {
  Node tree;
  tree.folder = true;
  Walk walk;
  if (!ReadFolder(root, 0, tree, walk)) {
    error = walk.error;
    return std::nullopt;
  }
  if (!NameChildren(tree, error)) return std::nullopt;
  if (EntryCount(tree, true) > kRootEntries) {
    error = "the card folder's top holds more entries than FAT's 512";
    return std::nullopt;
  }

  // The smallest cluster that keeps the count within FAT16, with room to spare for writes.
  std::uint32_t sectorsPerCluster = 4;
  std::uint32_t clusters = 0;
  for (;; sectorsPerCluster *= 2) {
    const std::uint64_t needed = TreeClusters(tree, sectorsPerCluster * kSectorSize);
    const std::uint64_t wanted = std::max<std::uint64_t>(kFewestClusters, needed + needed / 8 + 64);
    if (wanted <= kMostClusters) {
      clusters = static_cast<std::uint32_t>(wanted);
      break;
    }
    if (sectorsPerCluster == 64) {
      error = "the card folder does not fit a FAT16 card";
      return std::nullopt;
    }
  }
  const std::uint32_t clusterBytes = sectorsPerCluster * kSectorSize;
  const std::uint32_t fatSectors = ((clusters + 2) * 2 + kSectorSize - 1) / kSectorSize;
  const std::uint32_t rootSectors = kRootEntries * kEntrySize / kSectorSize;
  const std::uint32_t partitionSectors =
      kReservedSectors + 2 * fatSectors + rootSectors + clusters * sectorsPerCluster;
  std::vector<std::uint8_t> image(std::size_t{kPartitionStart + partitionSectors} * kSectorSize);

  // The partition table: one FAT16 (LBA) partition, addressed by LBA alone.
  std::uint8_t* mbr = image.data();
  PutLe32(mbr + 440, 0x54534156); // disk signature
  std::uint8_t* entry = mbr + 446;
  entry[0] = 0x00;
  entry[1] = 0xFE, entry[2] = 0xFF, entry[3] = 0xFF;
  entry[4] = 0x0E;
  entry[5] = 0xFE, entry[6] = 0xFF, entry[7] = 0xFF;
  PutLe32(entry + 8, kPartitionStart);
  PutLe32(entry + 12, partitionSectors);
  mbr[510] = 0x55, mbr[511] = 0xAA;

  std::uint8_t* boot = image.data() + std::size_t{kPartitionStart} * kSectorSize;
  boot[0] = 0xEB, boot[1] = 0x3C, boot[2] = 0x90;
  std::memcpy(boot + 3, "TESSAVO ", 8);
  PutLe16(boot + 11, kSectorSize);
  boot[13] = static_cast<std::uint8_t>(sectorsPerCluster);
  PutLe16(boot + 14, kReservedSectors);
  boot[16] = 2;
  PutLe16(boot + 17, kRootEntries);
  if (partitionSectors < 0x10000) {
    PutLe16(boot + 19, static_cast<std::uint16_t>(partitionSectors));
  } else {
    PutLe32(boot + 32, partitionSectors);
  }
  boot[21] = 0xF8;
  PutLe16(boot + 22, static_cast<std::uint16_t>(fatSectors));
  PutLe16(boot + 24, 63);
  PutLe16(boot + 26, 255);
  PutLe32(boot + 28, kPartitionStart);
  boot[36] = 0x80;
  boot[38] = 0x29;
  PutLe32(boot + 39, 0x20150101);
  std::memcpy(boot + 43, "TESSAVO    ", 11);
  std::memcpy(boot + 54, "FAT16   ", 8);
  boot[510] = 0x55, boot[511] = 0xAA;

  Layout layout;
  layout.fat = boot + std::size_t{kReservedSectors} * kSectorSize;
  layout.fatSectors = fatSectors;
  layout.clusterBytes = clusterBytes;
  std::uint8_t* rootFolder = layout.fat + std::size_t{2} * fatSectors * kSectorSize;
  layout.data = rootFolder + std::size_t{rootSectors} * kSectorSize;
  for (std::uint32_t copy = 0; copy < 2; ++copy) {
    std::uint8_t* fat = layout.fat + std::size_t{copy} * fatSectors * kSectorSize;
    PutLe16(fat, 0xFFF8);
    PutLe16(fat + 2, 0xFFFF);
  }
  std::uint32_t next = 2;
  Allocate(tree, clusterBytes, next);
  PutShortEntry(rootFolder, "TESSAVO    ", kAttrVolume, nullptr, 0);
  PutEntries(rootFolder + kEntrySize, tree);
  if (!PutTree(layout, tree, 0, error)) return std::nullopt;
  return FatMedium(std::move(image));
}

bool FatMedium::Read(std::uint64_t lba, std::uint32_t count, std::uint8_t* out) const {
  if (lba > SectorCount() || count > SectorCount() - lba) return false;
  std::memcpy(out, image_.data() + lba * kSectorSize, std::size_t{count} * kSectorSize);
  return true;
}

bool FatMedium::Write(std::uint64_t lba, std::uint32_t count, const std::uint8_t* in) {
  if (lba > SectorCount() || count > SectorCount() - lba) return false;
  std::memcpy(image_.data() + lba * kSectorSize, in, std::size_t{count} * kSectorSize);
  return true;
}

} // namespace tessavo::scansim::usbip
