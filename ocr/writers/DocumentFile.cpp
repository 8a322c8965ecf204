// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/DocumentFile.h"

#include "base/FileTarget.h"
#include "ocr/engine/CKOVAError.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace KOVA::writers {
namespace {

// Temporary names stay well below the 255 bytes a file name may have.
constexpr size_t kMaxNameStem = 100;

std::string RandomTag() {
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof kDigits - 2);
  std::string tag;
  for (int n = 0; n < 8; ++n) tag += kDigits[pick(random)];
  return tag;
}

bool DiskFull(const std::filesystem::path& folder) {
  struct statvfs space {};
  return ::statvfs(folder.c_str(), &space) == 0 && space.f_bavail == 0;
}

} // namespace

DocumentFile::DocumentFile(const std::filesystem::path& target, std::string_view suffix)
    : target_(target) {
  if (target.empty())
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "no path was given for the document");
  std::error_code error;
  if (std::filesystem::is_symlink(target_, error)) {
    const std::filesystem::path resolved = std::filesystem::canonical(target_, error);
    if (!error) target_ = resolved;
  }
  folder_ = target_.parent_path();
  if (folder_.empty()) folder_ = ".";

  const tessavo::files::TargetKind kind = tessavo::files::KindOfTarget(target_.string());
  if (kind == tessavo::files::TargetKind::Folder) Throw("it is a folder");
  if (kind == tessavo::files::TargetKind::Regular && ::access(target_.c_str(), W_OK) != 0)
    Throw(errno == EROFS ? Reason(EROFS, folder_) : "no permission to replace the file");
  if (kind == tessavo::files::TargetKind::Special) {
    // A FIFO or a device (/dev/null, /dev/stdout) takes the document as it is: replacing it
    // would put a plain file where the system has its node. The document is made aside and
    // copied in once complete.
    if (::access(target_.c_str(), W_OK) != 0) Throw("no permission to write into it");
    std::string staging;
    descriptor_ = tessavo::files::CreateStagingFile(target_.filename().string(),
                                                    std::string(suffix), staging);
    if (descriptor_ < 0) Throw(std::strerror(errno));
    temp_ = staging;
    intoTarget_ = true;
    tessavo::files::RememberTemporaryFile(temp_.string());
    return;
  }

  // Appended piece by piece: for "." + std::string GCC 12 at -O3 reports an overlapping copy
  // that cannot happen (-Wrestrict).
  std::string stem = ".";
  stem.append(target_.filename().string(), 0, kMaxNameStem);
  stem += '.';
  for (int attempt = 0; descriptor_ < 0; ++attempt) {
    temp_ = folder_ / (stem + RandomTag() + std::string(suffix));
    // Created like any new file (0666 less the umask), so the document gets the usual rights.
    descriptor_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ < 0 && (errno != EEXIST || attempt > 100)) {
      const int failure = errno;
      temp_.clear();
      Fail(failure);
    }
  }
  // An interrupted program removes it on its way out.
  tessavo::files::RememberTemporaryFile(temp_.string());
}

DocumentFile::~DocumentFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!committed_ && !temp_.empty()) {
    ::unlink(temp_.c_str());
    tessavo::files::ForgetTemporaryFile(temp_.string());
  }
}

void DocumentFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

void DocumentFile::Commit() {
  if (intoTarget_) {
    const int closed = ::close(descriptor_);
    descriptor_ = -1;
    if (closed != 0 && errno != EINTR) Fail(errno);
    if (const int failure = tessavo::files::CopyIntoTarget(temp_.string(), target_.string()))
      Throw(failure == EPIPE ? std::string("nothing reads from it any more")
                             : std::string(std::strerror(failure)));
    ::unlink(temp_.c_str());
    tessavo::files::ForgetTemporaryFile(temp_.string());
    committed_ = true;
    return;
  }
  // The writers that open the file themselves have truncated and filled the same file; a fresh
  // descriptor flushes what they wrote, whichever way they wrote it.
  const int flushing = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (flushing < 0) Fail(errno);
  const int flushed = ::fsync(flushing);
  const int flushError = errno;
  ::close(flushing);
  if (flushed != 0) Fail(flushError);
  // Errors of delayed writes (network file systems) may show only at close.
  const int closed = ::close(descriptor_);
  descriptor_ = -1;
  if (closed != 0 && errno != EINTR) Fail(errno);

  struct stat replaced {};
  if (::stat(target_.c_str(), &replaced) == 0) ::chmod(temp_.c_str(), replaced.st_mode & 07777);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int failure = errno;
    Throw(failure == EISDIR ? std::string("it is a folder") : Reason(failure, folder_));
  }
  committed_ = true;
  tessavo::files::ForgetTemporaryFile(temp_.string());
  // Make the new name durable too; the document is in place either way.
  const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

void DocumentFile::Fail(int error) const {
  Throw(Reason(error, folder_));
}

void DocumentFile::FailIncomplete(const std::string& detail) const {
  if (DiskFull(folder_)) Throw(Reason(ENOSPC, folder_));
  Throw("the document could not be finished (" + detail + ")");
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

void DocumentFile::Throw(const std::string& reason) const {
  throw CKOVAError(CKOVAError::Kind::WriteFailure,
                   "cannot write " + target_.string() + ": " + reason);
}

} // namespace KOVA::writers
