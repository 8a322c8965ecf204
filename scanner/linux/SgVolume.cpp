// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/linux/SgVolume.h"

#include "base/Trace.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tessavo::scanner {
namespace {

// Host adapter status codes of the SCSI midlayer; the C library does not export them.
constexpr unsigned kDidNoConnect = 0x01;
constexpr unsigned kDidTimeOut = 0x03;
constexpr unsigned kDidBadTarget = 0x04;
constexpr unsigned kDidAbort = 0x05;
constexpr unsigned kDidError = 0x07;
constexpr unsigned kDidReset = 0x08;
constexpr unsigned kDidSoftError = 0x0B;
constexpr unsigned kDidTransportDisrupted = 0x0E;
constexpr unsigned kDidTransportFailfast = 0x0F;

} // namespace

bool SgHostStatusCompleted(unsigned hostStatus) {
  switch (hostStatus) {
  case kDidNoConnect:
  case kDidTimeOut:
  case kDidBadTarget:
  case kDidAbort:
  case kDidError:
  case kDidReset:
  case kDidSoftError:
  case kDidTransportDisrupted:
  case kDidTransportFailfast:
    return false;
  default:
    return true;
  }
}

std::unique_ptr<SgVolume> SgVolume::Open(const std::string& devicePath, int* openError) {
  const int fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // Mostly a missing udev rule: the one hint a user gets why the scanner is not found.
    TraceF("[MsdcHost] cannot open %s: %s\r\n", devicePath.c_str(), std::strerror(error));
    if (openError != nullptr) *openError = error;
    return nullptr;
  }
  return std::unique_ptr<SgVolume>(new SgVolume(fd, devicePath));
}

SgVolume::~SgVolume() {
  ::close(fd_);
}

bool SgVolume::Transmit(const CommandBlock& block, std::uint8_t direction, void* data,
                        std::uint32_t length, std::chrono::milliseconds timeout) {
  CommandBlock command = block; // the header wants a writable pointer
  std::array<unsigned char, 32> sense{};
  sg_io_hdr_t header{};
  header.interface_id = 'S';
  header.cmd_len = static_cast<unsigned char>(command.size());
  header.cmdp = command.data();
  header.mx_sb_len = static_cast<unsigned char>(sense.size());
  header.sbp = sense.data();
  if (length == 0 || (direction != 0 && direction != 1)) {
    header.dxfer_direction = SG_DXFER_NONE;
  } else {
    header.dxfer_direction = direction == 1 ? SG_DXFER_FROM_DEV : SG_DXFER_TO_DEV;
    header.dxfer_len = length;
    header.dxferp = data;
  }
  const auto limit = static_cast<unsigned long long>(std::max<long long>(0, timeout.count()));
  header.timeout = static_cast<unsigned>(
      std::min<unsigned long long>(limit, std::numeric_limits<unsigned>::max()));
  // One call, never repeated: a command the device may already have run is not sent twice.
  const int result = sgIo_ ? sgIo_(fd_, header) : ::ioctl(fd_, SG_IO, &header);
  if (result != 0) {
    // The kernel's reason is the only clue to a node that is no sg device, gone, or refused.
    TraceF("[MsdcHost] SG_IO on %s failed: %s\r\n", path_.c_str(), std::strerror(errno));
    return false;
  }
  return SgHostStatusCompleted(header.host_status);
}

} // namespace tessavo::scanner
