// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ScannerAccess.h"

#include "base/FileTarget.h"

#include "scanner/DriveSystem.h"
#include "scanner/DriveWalk.h"
#include "scanner/linux/LinuxDriveSystem.h"
#include "scanner/linux/UsbDiskIdentity.h"
#include "tools/ScanTool.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>

extern char** environ;

namespace tessavo::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRulesFileHeader =
    "# Written by \"tessavo-scan --grant-access\": the handheld scanner's SCSI generic node,\n"
    "# read-write for the user logged in at the seat (uaccess) and for the plugdev group.\n"
    "# One line per scanner model, matched by its USB vendor and product id.\n";

// A rules file of ours holds a comment and a line per scanner model; one far larger is not ours
// to rewrite.
constexpr std::uintmax_t kMaxRulesFileBytes = 1 << 20;

// The system's text for `error`, starting in lower case to follow a colon.
std::string Reason(int error) {
  std::string reason = std::strerror(error);
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

bool IsLowerHexId(const std::string& id) {
  return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string TrimEnd(std::string line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.pop_back();
  return line;
}

// The rules file's text into `text` (nothing when there is no file); false, with the reason in
// `error`, when it is there but cannot be read.
bool ReadRulesFile(const fs::path& path, std::optional<std::string>& text, std::string& error) {
  std::error_code failure;
  const fs::file_status status = fs::status(path, failure);
  if (status.type() == fs::file_type::not_found) {
    text.reset();
    return true;
  }
  if (failure || status.type() != fs::file_type::regular) {
    error = failure ? failure.message() : "it is not a plain file";
    return false;
  }
  const std::uintmax_t size = fs::file_size(path, failure);
  if (failure || size > kMaxRulesFileBytes) {
    error = failure ? failure.message() : "it is far larger than a rules file of this program";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  if (!in && !in.eof()) {
    error = "it cannot be read";
    return false;
  }
  text = content.str();
  return true;
}

// Replaces `path` by a file holding `text`, mode 0644, all at once: the text goes to a temporary
// file beside it (whose name udev does not read: it does not end in ".rules"), which is then
// renamed over it. Whatever the name was (a link masking a rule, say) it becomes this file.
// False, with the reason in `error` and nothing changed, when that fails.
bool ReplaceFile(const fs::path& path, const std::string& text, std::string& error) {
  files::AtomicFile file;
  files::AtomicFileOptions options;
  options.mode = 0644;
  options.replaceName = true;
  int failure = file.Open(path.string(), options);
  if (failure == 0) failure = file.Write(text);
  if (failure == 0) failure = file.Commit();
  if (failure != 0) error = Reason(failure);
  return failure == 0;
}

// The first of /usr/bin/udevadm and udevadm in the absolute folders of PATH that can be run;
// empty when there is none.
std::string FindUdevadm() {
  if (::access("/usr/bin/udevadm", X_OK) == 0) return "/usr/bin/udevadm";
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    // A relative folder would run whatever the current folder holds, as root.
    if (folder.empty() || folder.front() != '/') continue;
    const std::string candidate = folder + "/udevadm";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

int RunUdevadm(const std::vector<std::string>& arguments) {
  const std::string program = FindUdevadm();
  return program.empty() ? -1 : RunProgram(program, arguments);
}

// Runs udevadm with `arguments`; false, said on `err`, when it did not succeed.
bool Udevadm(const ScannerAccessSystem& system, const std::vector<std::string>& arguments,
             std::ostream& err) {
  std::string command = "udevadm";
  for (const std::string& argument : arguments) command += " " + argument;
  const int status = system.udevadm ? system.udevadm(arguments) : -1;
  if (status == 0) return true;
  if (status < 0)
    err << "tessavo-scan: could not run " << command << " (is udev installed?)\n";
  else
    err << "tessavo-scan: " << command << " failed with exit status " << status << "\n";
  return false;
}

struct FoundScanner {
  std::string disk;
  scanner::UsbDiskIdentity identity;
};

} // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

ScannerAccessSystem MachineScannerAccess() {
  ScannerAccessSystem system;
  system.udevadm = RunUdevadm;
  return system;
}

std::optional<std::string> ScannerRule(const std::string& vendor, const std::string& product) {
  if (!IsLowerHexId(vendor) || !IsLowerHexId(product)) return std::nullopt;
  return "SUBSYSTEM==\"scsi_generic\", SUBSYSTEMS==\"usb\", ATTRS{idVendor}==\"" + vendor +
         "\", ATTRS{idProduct}==\"" + product +
         "\", MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\"";
}

std::optional<std::string> RulesFileWith(const std::optional<std::string>& existing,
                                         const std::vector<std::string>& rules) {
  const bool blank = !existing || existing->find_first_not_of(" \t\r\n") == std::string::npos;
  std::string text = blank ? std::string(kRulesFileHeader) : *existing;
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(TrimEnd(line));
  bool changed = false;
  for (const std::string& rule : rules) {
    if (std::find(lines.begin(), lines.end(), rule) != lines.end()) continue;
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += rule + '\n';
    lines.push_back(rule);
    changed = true;
  }
  if (!changed) return std::nullopt;
  return text;
}

void ReportUnopenedDrives(scanner::DriveSystem& drives, bool hint, std::ostream& err) {
  for (const scanner::VolumeOpenFailure& failure : scanner::UnopenedDrives(drives)) {
    err << "tessavo-scan: found a removable drive " << failure.disk << " but cannot open "
        << failure.node << ": " << Reason(failure.error) << "\n";
    if (hint && scanner::RefusedForPermission(failure))
      err << "tessavo-scan: if it is the scanner, grant access to it once with: sudo tessavo-scan "
             "--grant-access\n";
  }
}

int GrantScannerAccess(scanner::DriveSystem& drives, const ScannerAccessSystem& system,
                       std::ostream& err) {
  const fs::path& folder = system.rulesFolder;
  const fs::path rulesFile = folder / kScannerRulesFile;
  std::error_code failure;
  if (!fs::is_directory(folder, failure)) {
    err << "tessavo-scan: cannot grant access: there is no udev rules folder " << folder.string()
        << " (is udev installed?)\n";
    return kScanAccessNotGranted;
  }
  // Checked before the search: without root the scanner's node would not open either, and the
  // search would end in a misleading "no scanner found".
  if (::access(folder.c_str(), W_OK) != 0) {
    err << "tessavo-scan: cannot write to " << folder.string() << ": " << Reason(errno);
    if (::geteuid() != 0) err << "; run it as root: sudo tessavo-scan --grant-access";
    err << "\n";
    return kScanAccessNotGranted;
  }

  // Every scanner plugged in gets its rule, not only the first.
  std::vector<char> letters;
  scanner::FindScannerDrive(drives, [&](char letter) {
    letters.push_back(letter);
    return 1;
  });
  if (letters.empty()) {
    ReportUnopenedDrives(drives, false, err);
    err << "tessavo-scan: no scanner found, nothing written; plug the scanner in, wait a few "
           "seconds and run this again\n";
    return kScanNoScanner;
  }

  std::vector<FoundScanner> found;
  std::vector<std::string> rules;
  for (const char letter : letters) {
    FoundScanner entry{scanner::DiskName(letter), {}};
    std::string error = "it is not a SCSI disk";
    std::optional<std::string> rule;
    if (!entry.disk.empty()) {
      if (auto identity = scanner::ReadUsbDiskIdentity(system.sys, entry.disk, error)) {
        entry.identity = std::move(*identity);
        rule = ScannerRule(entry.identity.vendor, entry.identity.product);
      }
    }
    if (!rule) {
      err << "tessavo-scan: found the scanner on drive " << letter << " but cannot tell its USB "
          << "ids: " << error << "; nothing written\n";
      return kScanAccessNotGranted;
    }
    err << "tessavo-scan: found the scanner on /dev/" << entry.disk << ": USB vendor "
        << entry.identity.vendor << ", product " << entry.identity.product
        << ", SCSI generic node /dev/" << entry.identity.genericName << "\n";
    rules.push_back(*rule);
    found.push_back(std::move(entry));
  }

  std::optional<std::string> existing;
  std::string error;
  if (!ReadRulesFile(rulesFile, existing, error)) {
    err << "tessavo-scan: cannot read " << rulesFile.string() << ": " << error
        << "; nothing written\n";
    return kScanAccessNotGranted;
  }
  const std::optional<std::string> text = RulesFileWith(existing, rules);
  if (text) {
    if (!ReplaceFile(rulesFile, *text, error)) {
      err << "tessavo-scan: cannot write " << rulesFile.string() << ": " << error << "\n";
      return kScanAccessNotGranted;
    }
    err << "tessavo-scan: wrote the rule to " << rulesFile.string() << "\n";
  } else {
    // udev is still asked to apply the rule: it may have been written without a reload (by hand,
    // or by a run whose udevadm failed), and then the node still has the old permissions.
    err << "tessavo-scan: " << rulesFile.string()
        << " already holds the rule, nothing written; asking udev to apply it again\n";
  }

  bool told = Udevadm(system, {"control", "--reload"}, err);
  for (const FoundScanner& entry : found) {
    told =
        told &&
        Udevadm(system, {"trigger", "--action=change", entry.identity.genericDevice.string()}, err);
  }
  if (!told) {
    err << "tessavo-scan: the rule is in place, but udev has not applied it yet: unplug the "
           "scanner and plug it in again\n";
    return kScanAccessNotGranted;
  }
  for (const FoundScanner& entry : found)
    err << "tessavo-scan: udev reloaded its rules and applied them to /dev/"
        << entry.identity.genericName
        << ": the user logged in at this seat, and the plugdev group, may now use the scanner\n";
  err << "tessavo-scan: if the scanner is still refused, unplug it and plug it in again\n";
  return kScanWritten;
}

} // namespace tessavo::tools
