// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/SimulatedDrives.h"

#include "scanner/linux/LinuxDriveSystem.h"
#include "scanner/linux/LockFileEvent.h"

#include <atomic>
#include <string>

namespace tessavo::scansim {

// Shared by the map and the drive's open volumes. The atomics are the fields that volumes change
// or check without mutex_. The counters belong to the record, so a replaced or moved drive counts
// from 0 again.
struct SimulatedDrives::Drive {
  scanner::DriveType type = scanner::DriveType::Removable;
  std::shared_ptr<SimulatedScanner> device; // null: an ordinary disk
  std::string cardFolder;
  int openError = 0; // not 0: every open fails with this errno
  std::optional<scanner::VolumeOpenFailure> lastFailure;
  std::atomic<bool> plugged{true};
  std::atomic<int> opened{0};
  std::atomic<int> open{0};
};

class SimulatedDrives::Volume final : public scanner::ScsiVolume {
public:
  // The client number tells the scanner who sends a request, which its service lock depends on.
  Volume(std::shared_ptr<Drive> drive, int client, scanner::Clock& clock)
      : drive_(std::move(drive)), client_(client), clock_(clock) {
    ++drive_->opened;
    ++drive_->open;
  }
  ~Volume() override { --drive_->open; }
  // 0 stands for no limit, which is how Transmit reads it; an ordinary disk gives 0 too.
  std::uint32_t MaxTransferBytes() const override {
    return drive_->device == nullptr ? 0 : drive_->device->MaxTransferBytes();
  }
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  bool Transmit(const scanner::CommandBlock& block, std::uint8_t direction, void* data,
                std::uint32_t length, std::chrono::milliseconds timeout) override {
    if (!drive_->plugged) return false;
    if (drive_->device == nullptr) return true; // completes, transfers nothing
    const std::uint32_t limit = drive_->device->MaxTransferBytes();
    if (limit != 0 && length > limit) return false; // refused before it reaches the device
    const std::chrono::milliseconds delay = drive_->device->ReplyDelay();
    if (delay >= timeout || !drive_->device->Answers(block)) {
      clock_.Sleep(timeout); // no answer within the time-out
      return false;
    }
    clock_.Sleep(delay);
    return drive_->device->Execute(client_, block, direction, static_cast<std::uint8_t*>(data),
                                   length);
  }

private:
  std::shared_ptr<Drive> drive_;
  int client_;
  scanner::Clock& clock_;
};

SimulatedDrives::SimulatedDrives(scanner::Clock& clock, std::filesystem::path eventFolder)
    : clock_(clock), eventFolder_(std::move(eventFolder)) {}

SimulatedDrives::~SimulatedDrives() = default;

// The returned reference stays good while the map or an open volume holds the device, also after
// MoveScanner.
SimulatedScanner& SimulatedDrives::AddScanner(char letter, SimulatedScannerOptions options) {
  auto drive = std::make_shared<Drive>();
  drive->device = std::make_shared<SimulatedScanner>(clock_, std::move(options));
  std::lock_guard lock(mutex_);
  // Open volumes keep the old record alive, so clearing the flag is what makes their requests
  // fail.
  if (auto old = drives_.find(letter); old != drives_.end()) old->second->plugged = false;
  drives_[letter] = drive;
  return *drive->device;
}

void SimulatedDrives::AddDisk(char letter, scanner::DriveType type) {
  auto drive = std::make_shared<Drive>();
  drive->type = type;
  std::lock_guard lock(mutex_);
  if (auto old = drives_.find(letter); old != drives_.end()) old->second->plugged = false;
  drives_[letter] = drive;
}

// The record keeps the default type Removable, so the drive is listed like a scanner's and fails
// only on opening.
void SimulatedDrives::RefuseDrive(char letter, int error) {
  auto drive = std::make_shared<Drive>();
  drive->openError = error;
  std::lock_guard lock(mutex_);
  if (auto old = drives_.find(letter); old != drives_.end()) old->second->plugged = false;
  drives_[letter] = drive;
}

void SimulatedDrives::RemoveDrive(char letter) {
  std::lock_guard lock(mutex_);
  if (auto found = drives_.find(letter); found != drives_.end()) {
    found->second->plugged = false;
    drives_.erase(found);
  }
}

// The device object carries over with its memory, lock state and request log, while volumes opened
// under the old letter stay dead. Nothing happens when `from` has no drive.
void SimulatedDrives::MoveScanner(char from, char to) {
  std::lock_guard lock(mutex_);
  const auto found = drives_.find(from);
  if (found == drives_.end()) return;
  // A fresh record is needed because old volumes share the previous one, whose plugged flag must
  // stay false.
  auto moved = std::make_shared<Drive>();
  moved->device = found->second->device;
  moved->cardFolder = found->second->cardFolder;
  found->second->plugged = false;
  drives_.erase(found);
  drives_[to] = moved;
}

void SimulatedDrives::SetCardFolder(char letter, std::string folder) {
  std::lock_guard lock(mutex_);
  if (auto found = drives_.find(letter); found != drives_.end())
    found->second->cardFolder = std::move(folder);
}

// Null both for a letter without a drive and for an ordinary or refused drive. The pointer does
// not keep the device alive.
SimulatedScanner* SimulatedDrives::Scanner(char letter) {
  std::lock_guard lock(mutex_);
  const auto found = drives_.find(letter);
  return found == drives_.end() ? nullptr : found->second->device.get();
}

int SimulatedDrives::VolumesOpened(char letter) const {
  std::lock_guard lock(mutex_);
  const auto found = drives_.find(letter);
  return found == drives_.end() ? 0 : found->second->opened.load();
}

int SimulatedDrives::VolumesOpen(char letter) const {
  std::lock_guard lock(mutex_);
  const auto found = drives_.find(letter);
  return found == drives_.end() ? 0 : found->second->open.load();
}

// The zero wait only tries to take the event; null comes back when it cannot be opened or taken at
// once. EventsOpened does not count it.
std::unique_ptr<scanner::ServiceEvent> SimulatedDrives::TakeServiceEvent(char letter) {
  auto event =
      scanner::LockFileEvent::Open(eventFolder_, scanner::ServiceEventName(letter), clock_);
  if (event != nullptr && !event->Wait(std::chrono::milliseconds(0))) event.reset();
  return event;
}

std::vector<char> SimulatedDrives::DriveLetters() {
  std::lock_guard lock(mutex_);
  std::vector<char> letters;
  for (const auto& [letter, drive] : drives_)
    if (drive->device == nullptr || drive->device->Present()) letters.push_back(letter);
  return letters;
}

scanner::DriveType SimulatedDrives::GetDriveType(char letter) {
  std::lock_guard lock(mutex_);
  const auto found = drives_.find(letter);
  if (found == drives_.end()) return scanner::DriveType::NoDrive;
  const auto& device = found->second->device;
  return device != nullptr && !device->Present() ? scanner::DriveType::NoDrive
                                                 : found->second->type;
}

// Null for a missing or refused drive, but only a refused one leaves a failure to ask for.
std::unique_ptr<scanner::ScsiVolume> SimulatedDrives::OpenVolume(char letter) {
  std::lock_guard lock(mutex_);
  const auto found = drives_.find(letter);
  if (found == drives_.end()) return nullptr;
  Drive& drive = *found->second;
  if (drive.openError != 0) {
    // Named as the Linux drive system names a drive and its node.
    drive.lastFailure =
        scanner::VolumeOpenFailure{"/dev/" + scanner::DiskName(letter),
                                   "/dev/sg" + std::to_string(letter - 'A'), drive.openError};
    return nullptr;
  }
  drive.lastFailure.reset();
  // Client numbers rise from 1 and are not reused across letters, which leaves 0 free for the
  // scanner to mean that nobody holds the lock.
  return std::make_unique<Volume>(found->second, nextClient_++, clock_);
}

// Empty for a missing drive and for one whose opening has not failed.
std::optional<scanner::VolumeOpenFailure> SimulatedDrives::LastOpenFailure(char letter) const {
  std::lock_guard lock(mutex_);
  const auto found = drives_.find(letter);
  if (found == drives_.end()) return std::nullopt;
  return found->second->lastFailure;
}

// Works without mutex_, as the counter is atomic. It counts the attempt before the lock file is
// opened.
std::unique_ptr<scanner::ServiceEvent> SimulatedDrives::OpenServiceEvent(char letter) {
  ++eventsOpened_;
  return scanner::LockFileEvent::Open(eventFolder_, scanner::ServiceEventName(letter), clock_);
}

std::string SimulatedDrives::CardFolder(char letter) {
  std::lock_guard lock(mutex_);
  const auto found = drives_.find(letter);
  return found == drives_.end() ? std::string() : found->second->cardFolder;
}

} // namespace tessavo::scansim
