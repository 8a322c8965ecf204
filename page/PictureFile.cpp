// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/PictureFile.h"

#include "base/FileTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tessavo::page {
namespace {

// Headers parsed here are near the file's start; a GIF is walked whole for its frames.
constexpr std::size_t kHeaderRead = std::size_t{1} << 20;
constexpr std::size_t kGifRead = std::size_t{64} << 20;

// The messages of the load in progress on this thread, if any.
thread_local std::vector<std::string>* t_messages = nullptr;

class MessageCapture {
public:
  MessageCapture() : previous_(t_messages) { t_messages = &messages; }
  ~MessageCapture() { t_messages = previous_; }
  MessageCapture(const MessageCapture&) = delete;
  MessageCapture& operator=(const MessageCapture&) = delete;
  std::vector<std::string> messages;

private:
  std::vector<std::string>* previous_;
};

PictureFile& FileOf(fi_handle handle) {
  return *static_cast<PictureFile*>(handle);
}

unsigned DLL_CALLCONV NoWrite(void*, unsigned, unsigned, fi_handle) {
  return 0;
}

// An icon file's pictures are one picture at several sizes, not pages: its first is the one.
bool IsMultiPage(FREE_IMAGE_FORMAT format) {
  return format == FIF_TIFF || format == FIF_GIF;
}

std::string FormatName(FREE_IMAGE_FORMAT format) {
  const char* name = FreeImage_GetFormatFromFIF(format);
  return name != nullptr ? name : "unknown";
}

// Why the file at `path` could not be reached or opened, after the system said `error`.
LoadFailure OpenFailure(const std::string& path, int error, std::string& failure) {
  switch (error) {
  case ENOENT:
  case ENOTDIR:
    failure = "the file does not exist";
    break;
  case EACCES:
  case EPERM:
    failure = "no permission to read it";
    break;
  case ELOOP:
    failure = "its symbolic links lead round in a loop";
    break;
  default:
    failure = std::strerror(error);
    return LoadFailure::CannotOpen;
  }
  switch (files::FaultOnThePath(path)) {
  case files::PathFault::LinkLoop:
    return LoadFailure::LinkLoop;
  case files::PathFault::NoAccess:
    return LoadFailure::PathNoAccess;
  case files::PathFault::NotAFolder:
    return LoadFailure::PathNotAFolder;
  case files::PathFault::None:
    break;
  }
  if (error == ELOOP) return LoadFailure::LinkLoop;
  return error == ENOENT || error == ENOTDIR ? LoadFailure::Missing : LoadFailure::NoPermission;
}

// A regular file's type, told without opening anything that might block or answer back.
std::optional<LoadFailure> NotARegularFile(const struct stat& status, std::string& failure) {
  if (S_ISDIR(status.st_mode)) {
    failure = "it is a folder";
    return LoadFailure::Folder;
  }
  if (!S_ISREG(status.st_mode)) {
    failure = "it is not a regular file (a pipe, a device or a socket)";
    return LoadFailure::NotARegularFile;
  }
  return std::nullopt;
}

} // namespace

unsigned DLL_CALLCONV PictureFile::ReadProc(void* buffer, unsigned size, unsigned count,
                                            fi_handle handle) {
  PictureFile& file = FileOf(handle);
  if (size == 0) return 0;
  const std::size_t wanted = std::size_t{size} * count;
  std::size_t done = 0;
  while (done < wanted) {
    const ssize_t got = ::read(file.fd_, static_cast<char*>(buffer) + done, wanted - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (done < wanted) file.readShort_ = true;
  return static_cast<unsigned>(done / size);
}

int DLL_CALLCONV PictureFile::SeekProc(fi_handle handle, long offset, int origin) {
  return ::lseek(FileOf(handle).fd_, offset, origin) < 0 ? -1 : 0;
}

long DLL_CALLCONV PictureFile::TellProc(fi_handle handle) {
  return static_cast<long>(::lseek(FileOf(handle).fd_, 0, SEEK_CUR));
}

PictureFile::~PictureFile() {
  if (fd_ >= 0) ::close(fd_);
}

LoadFailure PictureFile::Open(const std::string& path, std::string& failure) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return OpenFailure(path, errno, failure);
  if (const auto kind = NotARegularFile(status, failure)) return *kind;
  // Without blocking: what was a file a moment ago may be a pipe by now.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0 || ::fstat(fd_, &status) != 0) return OpenFailure(path, errno, failure);
  if (const auto kind = NotARegularFile(status, failure)) return *kind;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  io_ = FreeImageIO{ReadProc, NoWrite, SeekProc, TellProc};
  return LoadFailure::None;
}

FREE_IMAGE_FORMAT PictureFile::Format() {
  if (!format_) {
    ::lseek(fd_, 0, SEEK_SET);
    FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromHandle(&io_, this, 0);
    if (format != FIF_UNKNOWN && !FreeImage_FIFSupportsReading(format)) format = FIF_UNKNOWN;
    format_ = format;
  }
  return *format_;
}

int PictureFile::Pages() {
  if (!pages_) {
    pages_ = 1;
    const FREE_IMAGE_FORMAT format = Format();
    if (IsMultiPage(format)) {
      ::lseek(fd_, 0, SEEK_SET);
      const MessageCapture quiet;
      if (FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmapFromHandle(format, &io_, this, 0)) {
        pages_ = std::max(FreeImage_GetPageCount(pages), 1);
        FreeImage_CloseMultiBitmap(pages);
      }
    }
  }
  return *pages_;
}

std::optional<std::vector<std::uint8_t>> PictureFile::Contents(std::size_t limit) {
  struct stat status {};
  if (::fstat(fd_, &status) != 0 || status.st_size < 0 ||
      static_cast<std::uint64_t>(status.st_size) > limit)
    return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done); // a file cut meanwhile is read as far as it goes
  return bytes;
}

std::optional<PictureGeometry> PictureFile::Geometry(int page, std::string& failure) {
  const FREE_IMAGE_FORMAT format = Format();
  const std::string name = FormatName(format);
  const MessageCapture quiet; // the full load tells what is wrong
  // The formats whose decoder reads no header alone: their own header, parsed here.
  if (format == FIF_GIF || format == FIF_SGI || format == FIF_J2K || format == FIF_JP2 ||
      format == FIF_DDS || format == FIF_KOALA) {
    std::vector<std::uint8_t> head;
    if (format == FIF_GIF) {
      head = Contents(kGifRead).value_or(std::vector<std::uint8_t>{});
    } else {
      head.resize(kHeaderRead);
      const ssize_t got = ::pread(fd_, head.data(), head.size(), 0);
      head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    const auto pictures = HeaderGeometry(name, head);
    if (!pictures || page < 0 || static_cast<std::size_t>(page) >= pictures->size()) {
      failure = "its header does not say its size";
      return std::nullopt;
    }
    return (*pictures)[static_cast<std::size_t>(page)];
  }
  if (!FreeImage_FIFSupportsNoPixels(format)) {
    failure = "pictures of type " + name +
              " are not opened: their size cannot be known before they are decoded";
    return std::nullopt;
  }
  ::lseek(fd_, 0, SEEK_SET);
  std::optional<PictureGeometry> geometry;
  const auto measure = [&](FIBITMAP* header) {
    geometry = PictureGeometry{FreeImage_GetWidth(header), FreeImage_GetHeight(header),
                               FreeImage_GetBPP(header)};
  };
  if (page == 0) {
    if (FIBITMAP* header = FreeImage_LoadFromHandle(format, &io_, this, FIF_LOAD_NOPIXELS)) {
      measure(header);
      FreeImage_Unload(header);
    }
  } else if (FIMULTIBITMAP* pages =
                 FreeImage_OpenMultiBitmapFromHandle(format, &io_, this, FIF_LOAD_NOPIXELS)) {
    if (FIBITMAP* header = FreeImage_LockPage(pages, page)) {
      measure(header);
      FreeImage_UnlockPage(pages, header, FALSE);
    }
    FreeImage_CloseMultiBitmap(pages);
  }
  return geometry; // nothing: the full load says why it cannot be read
}

FIBITMAP* PictureFile::Load(int page) {
  const FREE_IMAGE_FORMAT format = Format();
  MessageCapture capture;
  readShort_ = false;
  ::lseek(fd_, 0, SEEK_SET);
  FIBITMAP* picture = nullptr;
  if (page == 0) {
    picture = FreeImage_LoadFromHandle(format, &io_, this, 0);
  } else if (FIMULTIBITMAP* pages = FreeImage_OpenMultiBitmapFromHandle(format, &io_, this, 0)) {
    // A locked page belongs to the multi-page bitmap and goes with it.
    if (FIBITMAP* locked = FreeImage_LockPage(pages, page)) {
      picture = FreeImage_Clone(locked);
      FreeImage_UnlockPage(pages, locked, FALSE);
    }
    FreeImage_CloseMultiBitmap(pages);
  }
  // Decoders that read exactly the bytes the header promises hand back a picture blank where a
  // cut-short file ends; a read that came back short is the only sign. The others read ahead
  // and say so themselves.
  bool readsExactly = format == FIF_BMP || format == FIF_PSD || format == FIF_PBM ||
                      format == FIF_PBMRAW || format == FIF_PGM || format == FIF_PGMRAW ||
                      format == FIF_PPM || format == FIF_PPMRAW;
  if (format == FIF_TARGA) {
    std::uint8_t type = 0; // run-length encoded from type 8 on, read in blocks
    readsExactly = ::pread(fd_, &type, 1, 2) == 1 && type < 8;
  }
  bool saidCutShort = false;
  for (const std::string& message : capture.messages) {
    if (message.find("Premature end") != std::string::npos) saidCutShort = true; // JPEG
    if (format == FIF_TARGA) saidCutShort = true;
  }
  cutShort_ = (readsExactly && readShort_) || saidCutShort;
  return picture;
}

void NoteFreeImageMessage(const char* message) {
  if (t_messages != nullptr && message != nullptr) t_messages->emplace_back(message);
}

} // namespace tessavo::page
