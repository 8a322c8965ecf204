// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/DocumentFile.h"

#include "ocr/engine/CKOVAError.h"

#include <cerrno>
#include <cstring>

#include <sys/statvfs.h>
#include <unistd.h>

namespace KOVA::writers {
namespace {

bool DiskFull(const std::filesystem::path& folder) {
  struct statvfs space {};
  return ::statvfs(folder.c_str(), &space) == 0 && space.f_bavail == 0;
}

} // namespace

DocumentFile::DocumentFile(const std::filesystem::path& target, std::string_view suffix)
    : target_(target) {
  if (target.empty())
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "no path was given for the document");
  folder_ = target_.parent_path();
  if (folder_.empty()) folder_ = ".";

  const tessavo::files::TargetKind kind = tessavo::files::KindOfTarget(target_.string());
  if (kind == tessavo::files::TargetKind::Folder) Throw("it is a folder", CKOVAError::WriteCause::IsFolder);
  if (kind == tessavo::files::TargetKind::Regular && ::access(target_.c_str(), W_OK) != 0) {
    const bool readOnly = errno == EROFS;
    Throw(readOnly ? Reason(EROFS, folder_) : "no permission to replace the file",
          readOnly ? CKOVAError::WriteCause::ReadOnly : CKOVAError::WriteCause::NoPermission);
  }
  // A FIFO or a device (/dev/null, /dev/stdout) takes the document as it is: replacing it would
  // put a plain file where the system has its node.
  if (kind == tessavo::files::TargetKind::Special && ::access(target_.c_str(), W_OK) != 0)
    Throw("no permission to write into it", CKOVAError::WriteCause::NoPermission);

  tessavo::files::AtomicFileOptions options;
  options.suffix = suffix;
  const int failure = file_.Open(target_.string(), options);
  target_ = file_.Target();
  folder_ = target_.parent_path();
  if (folder_.empty()) folder_ = ".";
  // A FIFO's document is made in the temporary folder, whose failure the target's folder does not
  // explain.
  if (failure != 0 && kind == tessavo::files::TargetKind::Special)
    Throw(std::strerror(failure), CKOVAError::WriteCause::Other);
  if (failure != 0) Fail(failure);
  temp_ = file_.TempPath();
}

DocumentFile::~DocumentFile() = default;

void DocumentFile::Write(std::string_view bytes) {
  if (const int failure = file_.Write(bytes)) Fail(failure);
}

void DocumentFile::Commit() {
  const bool intoTarget = file_.IntoTarget();
  const int failure = file_.Commit();
  if (failure == 0) return;
  if (intoTarget)
    Throw(failure == EPIPE ? std::string("nothing reads from it any more")
                           : std::string(std::strerror(failure)),
          failure == EPIPE ? CKOVAError::WriteCause::NothingReads : CKOVAError::WriteCause::Other);
  Throw(failure == EISDIR ? std::string("it is a folder") : Reason(failure, folder_),
        failure == EISDIR ? CKOVAError::WriteCause::IsFolder : Cause(failure));
}

void DocumentFile::Fail(int error) const {
  Throw(Reason(error, folder_), Cause(error));
}

void DocumentFile::FailIncomplete(const std::string& detail) const {
  if (DiskFull(folder_)) Throw(Reason(ENOSPC, folder_), CKOVAError::WriteCause::DiskFull);
  Throw("the document could not be finished (" + detail + ")", CKOVAError::WriteCause::Unfinished);
}

std::string DocumentFile::Reason(int error, const std::filesystem::path& folder) {
  switch (error) {
  case ENOENT:
    return "the folder " + folder.string() + " does not exist";
  case ENOTDIR:
    return "a part of the folder " + folder.string() + " is not a folder";
  case EACCES:
  case EPERM:
    return "no permission to write in the folder " + folder.string();
  case EROFS:
    return "the folder " + folder.string() + " is on a read-only file system";
  case ENOSPC:
  case EDQUOT:
    return "the disk is full";
  case EFBIG:
    return "the document is larger than the file system allows";
  case ENAMETOOLONG:
    return "the name is too long";
  default:
    return std::strerror(error);
  }
}

CKOVAError::WriteCause DocumentFile::Cause(int error) {
  switch (error) {
  case ENOENT:
    return CKOVAError::WriteCause::FolderMissing;
  case ENOTDIR:
    return CKOVAError::WriteCause::NotAFolder;
  case EACCES:
  case EPERM:
    return CKOVAError::WriteCause::FolderNoPermission;
  case EROFS:
    return CKOVAError::WriteCause::ReadOnly;
  case ENOSPC:
  case EDQUOT:
    return CKOVAError::WriteCause::DiskFull;
  case EFBIG:
    return CKOVAError::WriteCause::FileTooLarge;
  case ENAMETOOLONG:
    return CKOVAError::WriteCause::NameTooLong;
  default:
    return CKOVAError::WriteCause::Other;
  }
}

void DocumentFile::Throw(const std::string& reason, CKOVAError::WriteCause cause) const {
  throw CKOVAError(CKOVAError::Kind::WriteFailure, "cannot write " + target_.string() + ": " + reason,
                   target_.string(), cause);
}

} // namespace KOVA::writers
