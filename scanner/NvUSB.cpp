// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/NvUSB.h"

#include "base/Trace.h"
#include "scanner/DriveWalk.h"

#include <algorithm>

namespace tessavo::scanner {

NvUSB::NvUSB(DriveSystem& drives, Clock& clock) : drives_(drives), clock_(clock) {}

NvUSB::~NvUSB() = default;

bool NvUSB::xTransmitToDevice(NvUSBRequest& request) {
  if (device_ == nullptr) return false;
  if ((request.direction == kDataOut || request.direction == kDataIn) &&
      request.length > kMaxTransferLength) {
    Trace("[MsdcHost] xTransmitToDevice: DataTransferLength exceed DEFAULT_SIZE_BLUK_WRITE\r\n");
    return false;
  }
  // A record that promises data without a buffer would hand the kernel a null pointer.
  if (request.data == nullptr && request.length != 0) return false;
  std::chrono::milliseconds timeout = std::chrono::seconds(timeout_);
  if (const auto deadline = Deadline()) {
    const std::chrono::milliseconds left = *deadline - clock_.Now();
    if (left <= std::chrono::milliseconds(0)) {
      available_ = false;
      return false;
    }
    timeout = std::min(timeout, left);
  }
  available_ = device_->Transmit(BuildCommandBlock(request), request.direction, request.data,
                                 request.length, timeout);
  return available_;
}

void NvUSB::SetDeadline(std::optional<std::chrono::milliseconds> deadline) {
  deadline_ = deadline ? static_cast<std::int64_t>(deadline->count()) : kNoDeadline;
}

std::optional<std::chrono::milliseconds> NvUSB::Deadline() const {
  const std::int64_t deadline = deadline_;
  if (deadline == kNoDeadline) return std::nullopt;
  return std::chrono::milliseconds(deadline);
}

bool NvUSB::OutOfTime() const {
  const auto deadline = Deadline();
  return deadline && clock_.Now() >= *deadline;
}

void NvUSB::CloseDevice() {
  device_.reset();
}

bool NvUSB::ProbeOpenVolume() {
  ProbeAnswer answer;
  NvUSBRequest probe = ProbeRequest(answer);
  return xTransmitToDevice(probe) && answer == kScannerSignature;
}

bool NvUSB::xOpenDrive(char letter) {
  if (letter < 'A' || letter > 'Z') return false;
  // Whatever the outcome, the volume held so far is let go: after an unplug it is a stale node
  // that keeps the kernel's references to the removed disk.
  CloseDevice();
  if (drives_.GetDriveType(letter) != DriveType::Removable) return false;
  device_ = drives_.OpenVolume(letter);
  if (!ProbeOpenVolume()) {
    CloseDevice();
    return false;
  }
  BindEvent(letter);
  return true;
}

bool NvUSB::xReconnect() {
  const std::vector<char> letters = drives_.DriveLetters();
  CloseDevice();
  for (const char letter : letters) {
    if (letter < 'A' || letter > 'Z') continue;
    if (drives_.GetDriveType(letter) != DriveType::Removable) continue;
    device_ = drives_.OpenVolume(letter);
    if (ProbeOpenVolume()) {
      BindEvent(letter);
      return true;
    }
    CloseDevice();
  }
  return false;
}

void NvUSB::BindEvent(char letter) {
  // An object keeps its event across opens of the same letter; moving to another letter trades
  // it for that letter's event.
  if (driveLetter_ != letter && event_ != nullptr) event_.reset();
  if (event_ == nullptr) event_ = drives_.OpenServiceEvent(letter);
  driveLetter_ = letter;
}

} // namespace tessavo::scanner
