// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace KOVA {

// Every failure of the engine layer. The text says what failed and, where the user can mend it,
// how (a missing model names its Debian package).
class CKOVAError : public std::runtime_error {
public:
  enum class Kind {
    EmptyHandle,       // an operation on a handle built from nothing
    InvalidArgument,   // a value the operation does not take
    MissingModel,      // a recognition model is not installed
    UnreadablePicture, // the picture file is missing, unreadable or not a picture
    EngineFailure,     // the recogniser itself failed
    WriteFailure,      // a document could not be written: folder missing, no permission, disk full
    Cancelled,         // the recognition's monitor asked it to stop
  };

  // Why a document could not be written (WriteFailure), for a caller that tells the user in the
  // user's own language; the message says the same in English, for traces and the tools.
  enum class WriteCause {
    Other,              // the system's own reason, in the message
    IsFolder,           // the target is a folder
    NoPermission,       // no permission to replace or write into the target
    FolderMissing,      // the target's folder does not exist
    NotAFolder,         // a part of the target's folder is not a folder
    FolderNoPermission, // no permission to write in the target's folder
    ReadOnly,           // the folder is on a read-only file system
    DiskFull,           // the disk (or the user's quota) is full
    FileTooLarge,       // larger than the file system (or a file-size limit) allows
    NameTooLong,        // the name is too long
    NothingReads,       // a pipe written into has no reader any more
    Unfinished,         // the writer could not finish the document
  };

  CKOVAError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  // `subject`: what the failure is about, as the user names it: the file a write failure could
  // not write, the Debian package that mends a missing model.
  CKOVAError(Kind kind, const std::string& message, std::string subject,
             WriteCause cause = WriteCause::Other)
      : std::runtime_error(message), kind_(kind), cause_(cause), subject_(std::move(subject)) {}

  Kind GetKind() const noexcept { return kind_; }
  WriteCause GetWriteCause() const noexcept { return cause_; }
  // Empty when the failure names nothing.
  const std::string& Subject() const noexcept { return subject_; }

private:
  Kind kind_;
  WriteCause cause_ = WriteCause::Other;
  std::string subject_;
};

} // namespace KOVA
