// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessavo::scanner {

// What udev needs to know to grant access to a SCSI disk that sits on a USB device: the device's
// ids and the disk's SCSI generic node.
struct UsbDiskIdentity {
  std::string vendor;                  // idVendor: four lower-case hex digits
  std::string product;                 // idProduct: four lower-case hex digits
  std::filesystem::path usbDevice;     // the USB device's sysfs folder
  std::string genericName;             // the disk's SCSI generic node, "sg2"
  std::filesystem::path genericDevice; // that node's sysfs folder: the device udev acts on
};

// Reads the identity of disk `disk` ("sdb") from the sysfs mounted at `sys`: the generic node
// from block/<disk>/device, and the ids from the first folder above that device holding idVendor
// (the USB device; the SCSI target and host and the USB interface between hold none), never
// leaving `sys`. Both ids must read as four hex digits and a line end, nothing more. Nothing, with
// the reason in `error` ("... has no SCSI generic node ..."), when any of it is missing or
// malformed.
std::optional<UsbDiskIdentity> ReadUsbDiskIdentity(const std::filesystem::path& sys,
                                                   const std::string& disk, std::string& error);

// `text` as a sysfs USB id: exactly four hex digits, optionally followed by one line end; in
// lower case. Nothing for anything else.
std::optional<std::string> ParseUsbId(std::string_view text);

} // namespace tessavo::scanner
