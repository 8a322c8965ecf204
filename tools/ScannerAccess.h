// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace tessavo::scanner {
class DriveSystem;
} // namespace tessavo::scanner

// tessavo-scan --grant-access: a udev rule that lets the user at the seat open the scanner's
// SCSI generic node, written once by root with the scanner plugged in.
namespace tessavo::tools {

// What --grant-access reads, writes and runs; tests point it at folders of their own and record
// the udevadm calls.
struct ScannerAccessSystem {
  std::filesystem::path sys = "/sys";
  std::filesystem::path rulesFolder = "/etc/udev/rules.d";
  // Runs udevadm with `arguments` (without the program name) and waits for it; returns its exit
  // status, or -1 when it could not be started.
  std::function<int(const std::vector<std::string>& arguments)> udevadm;
};

// The machine's: /sys, /etc/udev/rules.d, and udevadm from /usr/bin, else from the PATH, started
// with posix_spawn (never through a shell).
ScannerAccessSystem MachineScannerAccess();

// Starts `program` (a path) with `arguments` as they are, through posix_spawn (never a shell), and
// waits for it: its exit status, 128 + the signal that ended it, or -1 when it could not start.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments);

// The rules file in the rules folder. "70-": before 73-seat-late.rules, which turns the uaccess
// tag into an ACL for the user at the seat.
inline constexpr const char* kScannerRulesFile = "70-tessavo-scanner.rules";

// The udev rule line (without a line end) for a scanner with USB ids `vendor` and `product`;
// nothing unless each is four lower-case hex digits, the form sysfs gives them in and udev
// compares them with.
std::optional<std::string> ScannerRule(const std::string& vendor, const std::string& product);

// The rules file's text with every rule of `rules` in it: `existing` (the file's text; nothing
// when there is no file) with the missing rules appended, each on a line of its own, a new file
// starting with a comment that says what it is. Nothing when every rule is there already (a line
// equal to it, trailing blanks aside).
std::optional<std::string> RulesFileWith(const std::optional<std::string>& existing,
                                         const std::vector<std::string>& rules);

// Runs --grant-access: finds the scanners on `drives` by their signature, reads their USB ids from
// `system.sys`, adds their rule to the rules file (written whole to a temporary file, then renamed
// over it; mode 0644), reloads udev and re-triggers each scanner's node, saying on `err` what it
// did. Returns tessavo-scan's exit status: 0 access granted (or already granted), 3 no scanner
// (nothing written), 6 anything else that kept access from being granted.
int GrantScannerAccess(scanner::DriveSystem& drives, const ScannerAccessSystem& system,
                       std::ostream& err);

// Lists on `err` the removable drives whose node the last walk could not open, and why. With
// `hint`, a drive refused for lack of permission also gets the command that grants access.
void ReportUnopenedDrives(scanner::DriveSystem& drives, bool hint, std::ostream& err);

} // namespace tessavo::tools
