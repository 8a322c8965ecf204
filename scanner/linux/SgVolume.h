#pragma once

#include "scanner/ScsiVolume.h"

#include <memory>
#include <string>

namespace tessavo::scanner {

// A disk's SCSI generic node, driven with ioctl(SG_IO). A request has completed when the ioctl
// returned 0 and the host adapter reports no transport fault; the SCSI status and the sense bytes
// are the device's business and are not looked at.
class SgVolume final : public ScsiVolume {
public:
  // Opens `devicePath` (normally /dev/sgN) for reading and writing, non-blocking so that a drive
  // without a card still opens. Null, with a trace naming the node and the reason, when it cannot
  // be opened.
  static std::unique_ptr<SgVolume> Open(const std::string& devicePath);

  ~SgVolume() override;
  SgVolume(const SgVolume&) = delete;
  SgVolume& operator=(const SgVolume&) = delete;

  bool Transmit(const CommandBlock& block, std::uint8_t direction, void* data, std::uint32_t length,
                std::chrono::milliseconds timeout) override;

private:
  explicit SgVolume(int fd) : fd_(fd) {}
  int fd_;
};

// True when the host status of an SG_IO request says it reached the device and came back.
bool SgHostStatusCompleted(unsigned hostStatus);

} // namespace tessavo::scanner
