// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace tessavo::files {

// What a path to be written names, after following links.
enum class TargetKind {
  New,     // nothing there yet (or it cannot be looked at: writing it tells why)
  Regular, // a file: it is replaced by a complete new one
  Folder,  // refused
  Special, // a FIFO, a device, a socket: written into as it is, never replaced
};
TargetKind KindOfTarget(const std::string& path);

// Copies the whole content of the file `from` into `target`, opened for writing as it is (a
// FIFO waits for its reader; nothing is created, truncated or renamed). 0, or the errno value of
// the failure: EPIPE when the reader went away, without a SIGPIPE that would end the program.
int CopyIntoTarget(const std::string& from, const std::string& target);

// The whole content of a small file (a settings or profile file) that someone else may have put
// there: only a plain file is read (a FIFO or a device is not waited for), and only when it holds
// at most `limit` bytes. Nothing when it is missing, not a plain file, larger or unreadable.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t limit);

// Why `path` cannot be followed to a file other than the file's not being there: a loop of
// symbolic links, a folder on the way that may not be searched, a file on the way that is no
// folder. None when the path leads somewhere or only its last part is missing.
enum class PathFault { None, LinkLoop, NoAccess, NotAFolder };
PathFault FaultOnThePath(const std::string& path);
// Plenty for any profile or settings file of ours: an INI file of a few keys.
constexpr std::size_t kMaxSettingsFileBytes = 256 * 1024;

// Temporary files that SIGINT, SIGTERM, SIGHUP or SIGPIPE must not leave behind. A program that
// installs the handlers (once, at its start) gets every remembered file removed on those signals,
// then ends by the signal as it would have without them. Remembering and forgetting are safe from
// any thread; a path too long to keep, or more than a few dozen at once, is not remembered.
void RememberTemporaryFile(const std::string& path);
void ForgetTemporaryFile(const std::string& path);
void RemoveTemporaryFilesOnSignals();

struct AtomicFileOptions {
  // The temporary file's name ends in it, for libraries that choose a format by the name.
  std::string suffix;
  // The permissions the file gets. Without them a file replaced keeps its own, and a new one
  // gets what any new file gets (0666 less the umask).
  std::optional<mode_t> mode;
  // The name itself is replaced, whatever it is now (a link, a FIFO): for a file that others
  // read by its name, such as a configuration file. Otherwise a link is written through (the
  // file it names is replaced, the link stays) and a FIFO or a device is written into.
  bool replaceName = false;
};

// A file that appears complete or not at all: its content goes to a new file beside the target,
// which is flushed to the disk and renamed over the target by Commit(), so a failure part-way (a
// full disk) never costs the file that was there, and readers see either the old or the new one.
// A FIFO or a device cannot be replaced: the content is made in the temporary folder and copied
// into it once complete. Until Commit() succeeds the temporary file is removed when the object
// goes, and also when the program ends by a signal (see RemoveTemporaryFilesOnSignals).
// Failures are errno values: 0 is success.
class AtomicFile {
public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file for `target`. EISDIR when the target is a folder; otherwise the
  // failure of creating the file (ENOENT for a missing folder, EACCES ...).
  int Open(const std::string& target, const AtomicFileOptions& options = {});

  // The file the content goes to: the path given, or the file a link names.
  const std::string& Target() const { return target_; }
  // The temporary file, for libraries that open it themselves (they may truncate it or even
  // replace it by a file of their own under the same name).
  const std::string& TempPath() const { return temp_; }
  // Open for reading and writing; -1 before Open() and after Commit().
  int Descriptor() const { return descriptor_; }
  // The content is copied into a FIFO or a device rather than renamed over it.
  bool IntoTarget() const { return intoTarget_; }

  // Appends `bytes` to the temporary file.
  int Write(std::string_view bytes);

  // Puts the content in place: EPIPE when a FIFO's reader went away. After a failure the
  // target is as it was.
  int Commit();

private:
  void Discard();

  std::string target_;
  std::string temp_;
  std::optional<mode_t> mode_;
  int descriptor_ = -1;
  bool intoTarget_ = false;
};

} // namespace tessavo::files
