// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/FileTarget.h"
#include "ocr/engine/CKOVAError.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace KOVA::writers {

// A document is written into a temporary file beside its target and moved over the target only
// once it is complete: a failure never leaves a truncated document where a good one was, and
// readers see either the old file or the new one. A target that is not a plain file (a FIFO, a
// device such as /dev/null) is never replaced: the complete document is written into it. Every
// failure throws CKOVAError (WriteFailure) whose text names the target and the reason.
class DocumentFile {
public:
  // Creates an empty temporary file ending in `suffix` in the target's folder. A target that is a
  // symbolic link to a file is written through the link. Throws CKOVAError: InvalidArgument for an
  // empty path; WriteFailure when the target is a folder or a file the user may not write, or the
  // folder is missing or not writable.
  explicit DocumentFile(const std::filesystem::path& target, std::string_view suffix = {});
  // Removes the temporary file unless the document was committed.
  ~DocumentFile();
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;

  // The path the document goes to (the link's target when the path given was a link).
  const std::filesystem::path& Target() const { return target_; }
  // The temporary file, for writers that open the file themselves.
  const std::filesystem::path& TempPath() const { return temp_; }

  // Writes `bytes` as the whole content of the temporary file.
  void Write(std::string_view bytes);

  // Flushes the temporary file to the disk, gives it the permissions of the file it replaces and
  // moves it over the target.
  void Commit();

  // Throws WriteFailure for `error` (an errno value) while writing.
  [[noreturn]] void Fail(int error) const;
  // Throws WriteFailure for a writer that could not finish the document (`detail` says what it
  // reported); a full disk is named as such.
  [[noreturn]] void FailIncomplete(const std::string& detail) const;

  // What `error` means for writing a file in `folder`, as the user reads it.
  static std::string Reason(int error, const std::filesystem::path& folder);
  // The same as a code.
  static CKOVAError::WriteCause Cause(int error);

private:
  [[noreturn]] void Throw(const std::string& reason, CKOVAError::WriteCause cause) const;

  tessavo::files::AtomicFile file_;
  std::filesystem::path target_;
  std::filesystem::path folder_;
  std::filesystem::path temp_;
};

} // namespace KOVA::writers
