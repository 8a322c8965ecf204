// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tessavo::files {

// What a path to be written names, after following links.
enum class TargetKind {
  New,     // nothing there yet (or it cannot be looked at: writing it tells why)
  Regular, // a file: it is replaced by a complete new one
  Folder,  // refused
  Special, // a FIFO, a device, a socket: written into as it is, never replaced
};
TargetKind KindOfTarget(const std::string& path);

// Opens a file for a document that goes to a target which cannot be replaced: a new file
// `<temporary folder>/.<name>.XXXXXXXX<suffix>`, 0600, where the document is made before it is
// copied into the target. The path in `path`; the descriptor, or -1 with errno set.
int CreateStagingFile(const std::string& name, const std::string& suffix, std::string& path);

// Copies the whole content of the file `from` into `target`, opened for writing as it is (a
// FIFO waits for its reader; nothing is created, truncated or renamed). 0, or the errno value of
// the failure: EPIPE when the reader went away, without a SIGPIPE that would end the program.
int CopyIntoTarget(const std::string& from, const std::string& target);

// The whole content of a small file (a settings or profile file) that someone else may have put
// there: only a plain file is read (a FIFO or a device is not waited for), and only when it holds
// at most `limit` bytes. Nothing when it is missing, not a plain file, larger or unreadable.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit);
// Plenty for any profile or settings file of ours: an INI file of a few keys.
constexpr std::size_t kMaxSettingsFileBytes = 256 * 1024;

// Temporary files that SIGINT, SIGTERM, SIGHUP or SIGPIPE must not leave behind. A program that installs
// the handlers (once, at its start) gets every remembered file removed on those signals, then
// ends by the signal as it would have without them. Remembering and forgetting are safe from any
// thread; a path too long to keep, or more than a few dozen at once, is not remembered.
void RememberTemporaryFile(const std::string& path);
void ForgetTemporaryFile(const std::string& path);
void RemoveTemporaryFilesOnSignals();

} // namespace tessavo::files
