// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/linux/UsbDiskIdentity.h"

#include "scanner/linux/LinuxDriveSystem.h"

#include <fstream>

namespace tessavo::scanner {
namespace {

namespace fs = std::filesystem;

// Sysfs attributes are small; a USB id with its line end is five bytes. Reading stops past this,
// so a file that is not an id (or not sysfs) cannot make the read grow.
constexpr std::size_t kMaxAttributeBytes = 64;
// USB devices nest through hubs at most seven tiers deep; with the PCI path and the SCSI levels
// below them, a walk that goes further has left the devices it was looking for.
constexpr int kMaxLevels = 40;

// `path` is `root` or lies below it (both canonical).
bool IsWithin(const fs::path& path, const fs::path& root) {
  auto part = path.begin();
  for (auto rootPart = root.begin(); rootPart != root.end(); ++rootPart, ++part)
    if (part == path.end() || *part != *rootPart) return false;
  return true;
}

// The start of the attribute's text: at most one byte more than kMaxAttributeBytes, which is
// then too long for anything read here. Nothing when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxAttributeBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) return std::nullopt;
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// The id in attribute `name` of `folder`, or nothing with the reason in `error`.
std::optional<std::string> ReadUsbId(const fs::path& folder, const char* name, std::string& error) {
  const fs::path path = folder / name;
  const auto text = ReadAttribute(path);
  if (!text) {
    error = "cannot read " + path.string();
    return std::nullopt;
  }
  auto id = ParseUsbId(*text);
  if (!id) error = path.string() + " does not hold a USB id (four hex digits)";
  return id;
}

} // namespace

std::optional<std::string> ParseUsbId(std::string_view text) {
  if (text.size() == 5 && text.back() == '\n') text.remove_suffix(1);
  if (text.size() != 4) return std::nullopt;
  std::string id;
  for (const char c : text) {
    if (c >= '0' && c <= '9')
      id += c;
    else if (c >= 'a' && c <= 'f')
      id += c;
    else if (c >= 'A' && c <= 'F')
      id += static_cast<char>(c - 'A' + 'a');
    else
      return std::nullopt;
  }
  return id;
}

std::optional<UsbDiskIdentity> ReadUsbDiskIdentity(const fs::path& sys, const std::string& disk,
                                                   std::string& error) {
  std::error_code failure;
  const fs::path root = fs::canonical(sys, failure);
  if (failure) {
    error = "cannot read " + sys.string() + ": " + failure.message();
    return std::nullopt;
  }
  const fs::path block = sys / "block" / disk;
  const fs::path device = fs::canonical(block / "device", failure);
  if (failure || !IsWithin(device, root)) {
    error = "sysfs has no device for " + disk + " (" + (block / "device").string() + ")";
    return std::nullopt;
  }

  UsbDiskIdentity identity;
  identity.genericName = GenericNodeName(block);
  if (!identity.genericName.empty()) {
    // The node's own folder: by name below the device, else where device/generic leads.
    identity.genericDevice = fs::canonical(device / "scsi_generic" / identity.genericName, failure);
    if (failure) identity.genericDevice = fs::canonical(block / "device" / "generic", failure);
    if (failure || !IsWithin(identity.genericDevice, root)) identity.genericName.clear();
  }
  if (identity.genericName.empty()) {
    error = disk + " has no SCSI generic node (is the sg module loaded? sudo modprobe sg)";
    return std::nullopt;
  }

  fs::path folder = device;
  for (int level = 0; level < kMaxLevels && folder != root && IsWithin(folder, root);
       ++level, folder = folder.parent_path()) {
    if (!fs::exists(folder / "idVendor", failure) && !fs::exists(folder / "idProduct", failure))
      continue;
    auto vendor = ReadUsbId(folder, "idVendor", error);
    if (!vendor) return std::nullopt;
    auto product = ReadUsbId(folder, "idProduct", error);
    if (!product) return std::nullopt;
    identity.vendor = std::move(*vendor);
    identity.product = std::move(*product);
    identity.usbDevice = folder;
    return identity;
  }
  error = disk + " is not on a USB device as far as sysfs tells (no idVendor above " +
          device.string() + ")";
  return std::nullopt;
}

} // namespace tessavo::scanner
