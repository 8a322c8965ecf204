// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tessavo {
class SettingsStore;
namespace scanner {
class Clock;
class DriveSystem;
} // namespace scanner
} // namespace tessavo

// tessavo-scan: one page from the scanner into a picture file, without the window.
namespace tessavo::tools {

// Exit status of tessavo-scan.
inline constexpr int kScanWritten = 0;
inline constexpr int kScanFailed = 1; // an unforeseen error, told on the error stream
inline constexpr int kScanUsage = 2;
inline constexpr int kScanNoScanner = 3;
inline constexpr int kScanNotStarted = 4;
// No page, only part of one (the scanner stopped answering or the scan did not end in time; what
// came is written), or the file could not be written.
inline constexpr int kScanNoPage = 5;
// --grant-access: access to the scanner could not be granted (not root, no udev, its USB ids
// unreadable, the rules file not written, udev not told).
inline constexpr int kScanAccessNotGranted = 6;

struct ScannerAccessSystem;

// What the scan runs on: the drives to look for the scanner on, the clock that paces the
// waits and the poll, and the settings that say colour or grey.
struct ScanToolContext {
  scanner::DriveSystem& drives;
  scanner::Clock& clock;
  // The program's settings: "OCRScanColor" 1 is colour, anything else grey. Null: colour.
  const SettingsStore* settings = nullptr;
  std::ostream& out; // help
  std::ostream& err; // progress and errors
  // Where --grant-access finds sysfs, the udev rules and udevadm; null where drives are not the
  // machine's (simulated drives), which refuses that option.
  const ScannerAccessSystem* access = nullptr;
};

// Runs tessavo-scan with `arguments` (without the program name); returns the exit status.
// Throws nothing: every failure is told on `err` and ends in its status.
int RunScanTool(const std::vector<std::string>& arguments, const ScanToolContext& context);

} // namespace tessavo::tools
