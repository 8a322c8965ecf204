// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scanner/ScsiVolume.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

struct sg_io_hdr; // <scsi/sg.h>

namespace tessavo::scanner {

// A disk's SCSI generic node, driven with ioctl(SG_IO). A request has completed when the ioctl
// returned 0 and the host adapter reports no transport fault; the SCSI status and the sense bytes
// are the device's business and are not looked at.
class SgVolume final : public ScsiVolume {
public:
  // Opens `devicePath` (normally /dev/sgN) for reading and writing, non-blocking so that a drive
  // without a card still opens. Null, with a trace naming the node and the reason, when it cannot
  // be opened; the reason's errno then goes to `openError` when given.
  static std::unique_ptr<SgVolume> Open(const std::string& devicePath, int* openError = nullptr);

  ~SgVolume() override;
  SgVolume(const SgVolume&) = delete;
  SgVolume& operator=(const SgVolume&) = delete;

  bool Transmit(const CommandBlock& block, std::uint8_t direction, void* data, std::uint32_t length,
                std::chrono::milliseconds timeout) override;
  std::uint32_t MaxTransferBytes() const override { return maxTransferBytes_; }

  // Hands a filled request to the kernel: by default ioctl(fd, SG_IO, &header), returning its
  // result with errno set on failure. Tests put their own in its place to see each request as
  // it would go out and to answer it.
  using SgIoCall = std::function<int(int fd, sg_io_hdr& header)>;
  void SetSgIoCall(SgIoCall call) { sgIo_ = std::move(call); }
  // Records what the disk behind the node takes in one transfer (0: unknown).
  void SetMaxTransferBytes(std::uint32_t bytes) { maxTransferBytes_ = bytes; }

private:
  SgVolume(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_; // for the traces
  std::uint32_t maxTransferBytes_ = 0;
  SgIoCall sgIo_; // empty: the real ioctl
};

// True when the host status of an SG_IO request says it reached the device and came back.
bool SgHostStatusCompleted(unsigned hostStatus);

} // namespace tessavo::scanner
