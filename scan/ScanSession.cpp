// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/ScanSession.h"

#include "base/ByteOrder.h"
#include "base/Trace.h"
#include "scan/DataBlock.h"
#include "scan/PageAssembler.h"
#include "scan/StatusWatch.h"
#include "scanner/DriveWalk.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VendorCommands.h"

#include <algorithm>
#include <array>
#include <vector>

// Construction, scanner detection, the poll and the scanner's control commands.
namespace tessavo::scan {
namespace {

using namespace scanner::vendor;

constexpr std::chrono::milliseconds kPollPeriod{10};
// Ticks without a new page image after which a scanner whose status cannot be read is stopped.
constexpr int kIdleTicksBeforeStop = 200;

// The session now alive: the poll of another does nothing.
ScanSession* g_registered = nullptr;

// The firmware's text is single-byte; Latin-1 keeps every byte as one character.
std::string Latin1ToUtf8(const char* bytes, std::size_t count) {
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      text.push_back(static_cast<char>(byte));
    } else {
      text.push_back(static_cast<char>(0xC0 | byte >> 6));
      text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return text;
}

bool ReadFirmwareDateOn(scanner::NvUSB* link, std::string& text) {
  if (link == nullptr) return false;
  std::array<char, 260> reply{};
  if (!link->NvUSB_VenderCmd_GetData(kGetFirmwareDate, reply.data(), kFirmwareDateBytes))
    return false;
  std::size_t length = 0;
  while (length < kFirmwareDateBytes && reply[length] != '\0') ++length;
  text = Latin1ToUtf8(reply.data(), length);
  return true;
}

} // namespace

ScanSession::ScanSession(scanner::NvUSBTable& table, ScanSessionOwner& owner,
                         std::unique_ptr<PollTimer> timer, PageAssembly assembly,
                         LinkRunner* runner)
    : table_(table), link_(std::make_shared<LinkSide>(LinkSide{table})),
      runner_(runner != nullptr ? runner : &inlineRunner_), owner_(owner), timer_(std::move(timer)),
      lines_(assembly == PageAssembly::Rebuild ? MakeRebuildAssembler()
                                               : MakeIncrementalAssembler()) {
  g_registered = this;
}

ScanSession::~ScanSession() {
  // Requests still out come back to nobody.
  life_.reset();
  StopTimer();
  if (g_registered == this) g_registered = nullptr;
}

template <class Result, class WorkFn, class DoneFn>
void ScanSession::RunOnLink(WorkFn work, DoneFn done) {
  RunLinkRequest<Result>(
      *runner_, [side = link_, work = std::move(work)]() mutable { return work(*side); },
      [life = std::weak_ptr<int>(life_), done = std::move(done)](Result result) mutable {
        if (life.lock()) done(std::move(result));
      });
}

scanner::NvUSB* ScanSession::LinkSide::Link() {
  return table.ForSlot(slot);
}

scanner::NvUSB* ScanSession::Link() {
  return table_.ForSlot(slot_);
}

void ScanSession::StopTimer() {
  if (timer_->IsRunning()) timer_->Stop();
}

void ScanSession::StartTimer() {
  timer_->Start(kPollPeriod, [this] { OnPollTimer(); });
}

void ScanSession::DropLines() {
  StopTimer();
  lines_->Clear();
  bufferBytes_ = 0;
  linesHeld_ = 0;
  linesLost_ = false;
  pageWidth_ = 0;
  lengthHint_ = 0;
}

void ScanSession::Reset() {
  idleTicks_ = 0;
  done_ = false;
  newFirmware_ = false;
  RunOnLink<Detection>(
      [](LinkSide& side) {
        side.newFirmware = false;
        return DetectOnLink(side);
      },
      [this](const Detection& found) { ApplyDetection(found); });
}

std::string ScanSession::CardFolder() const {
  if (slot_ < 1 || slot_ > scanner::NvUSBTable::kSlots) return {};
  return table_.Drives().CardFolder(scanner::LetterOfSlot(slot_));
}

void ScanSession::SetSlot(int slot) {
  slot_ = slot;
  RunOnLink<bool>(
      [slot](LinkSide& side) {
        side.slot = slot;
        return true;
      },
      [](bool) {});
}

ScanSession::Detection ScanSession::DetectOnLink(LinkSide& side) {
  Detection found;
  scanner::NvUSBTable& table = side.table;
  table.foundScannerSlot = 0;
  scanner::FindScannerDrive(table.Drives(),
                            [&table](char letter) { return table.OnScannerDriveFound(letter); });
  side.slot = table.foundScannerSlot;
  if (side.slot > scanner::NvUSBTable::kSlots) side.slot = 0;
  if (side.slot != 0 && !side.Link()->xOpenDrive(scanner::LetterOfSlot(side.slot))) side.slot = 0;
  if (side.slot != 0) {
    std::string date;
    if (ReadFirmwareDateOn(side.Link(), date) && scan::IsNewFirmwareDate(date))
      side.newFirmware = true;
  } else {
    const std::vector<scanner::VolumeOpenFailure> unopened =
        scanner::UnopenedDrives(table.Drives());
    found.refused = std::any_of(unopened.begin(), unopened.end(), scanner::RefusedForPermission);
  }
  found.slot = side.slot;
  found.newFirmware = side.newFirmware;
  return found;
}

void ScanSession::ApplyDetection(const Detection& found) {
  slot_ = found.slot;
  newFirmware_ = found.newFirmware;
  refused_ = found.refused;
}

void ScanSession::DetectScanner() {
  ApplyDetection(DetectOnLink(*link_));
}

void ScanSession::RequestDetection(std::function<void()> done) {
  RunOnLink<Detection>([](LinkSide& side) { return DetectOnLink(side); },
                       [this, done = std::move(done)](const Detection& found) {
                         ApplyDetection(found);
                         if (done) done();
                       });
}

void ScanSession::RequestPresenceCheck(std::function<void(bool searched)> done) {
  struct Presence {
    bool searched = false;
    Detection found;
  };
  RunOnLink<Presence>(
      [](LinkSide& side) {
        Presence presence;
        if (side.slot > scanner::NvUSBTable::kSlots) {
          side.slot = 0;
        } else if (side.slot != 0 && !side.Link()->xOpenDrive(scanner::LetterOfSlot(side.slot))) {
          side.slot = 0;
        }
        if (side.slot == 0) {
          presence.searched = true;
          presence.found = DetectOnLink(side);
        } else {
          presence.found = {side.slot, side.newFirmware, false};
        }
        return presence;
      },
      [this, done = std::move(done)](const Presence& presence) {
        ApplyDetection(presence.found);
        done(presence.searched);
      });
}

bool ScanSession::ReadFirmwareDate(std::string& text) {
  return ReadFirmwareDateOn(link_->Link(), text);
}

bool ScanSession::StartScan() {
  if (Link() == nullptr) {
    Trace("ds: Failed - could not connect to scanner\r\n");
    return false;
  }
  StartTimer();
  state_ = ScanState::Scanning;
  idleTicks_ = 0;
  done_ = false;
  return true;
}

std::optional<std::uint32_t> ScanSession::StatusOnLink(LinkSide& side) {
  scanner::NvUSB* link = side.Link();
  std::array<std::uint8_t, 4> reply{};
  if (link == nullptr || !link->NvUSB_VenderCmd_GetData(kGetStatus, reply.data(), 4))
    return std::nullopt;
  return ReadLittleEndian32(reply);
}

std::optional<std::uint32_t> ScanSession::ReadScannerStatus() {
  return StatusOnLink(*link_);
}

void ScanSession::RequestStatus(std::function<void(std::optional<std::uint32_t>)> done) {
  RunOnLink<std::optional<std::uint32_t>>(
      [](LinkSide& side) { return StatusOnLink(side); },
      [done = std::move(done)](std::optional<std::uint32_t> status) { done(status); });
}

void ScanSession::OnPollTimer() {
  // A tick that outlived its session or its timer does nothing.
  if (g_registered != this || !timer_->IsRunning()) return;
  // The last tick's requests are still with the scanner.
  if (pollPending_) return;
  const ScanState state = state_;
  if (state == ScanState::Idle || (state == ScanState::Scanning && done_)) return;
  pollPending_ = true;
  RunOnLink<PollReads>(
      [state, pageWidth = pageWidth_, lengthHint = lengthHint_](LinkSide& side) {
        PollReads reads;
        if (state == ScanState::Scanning)
          reads.block = ReadBlockOnLink(side, pageWidth, lengthHint);
        reads.status = StatusOnLink(side);
        return reads;
      },
      [this, state](PollReads reads) {
        pollPending_ = false;
        ApplyPoll(state, std::move(reads));
      });
}

void ScanSession::ApplyPoll(ScanState state, PollReads reads) {
  // What a stopped poll or a scan started afresh since the tick would take from the old one.
  if (!timer_->IsRunning() || state != state_) return;
  switch (state_) {
  case ScanState::Idle:
    return;
  case ScanState::Scanning: {
    if (done_) return;
    ++idleTicks_;
    const int added = AssembleBlock(std::move(reads.block));
    if (added > 0) idleTicks_ = 0;
    if (reads.status) {
      if (!StatusWatch::IsScanning(reads.status)) done_ = true;
      return;
    }
    if (idleTicks_ >= kIdleTicksBeforeStop) RequestScanStop();
    return;
  }
  case ScanState::Stopping:
    if (reads.status == kStatusIdle) done_ = true;
    return;
  }
}

bool ScanSession::SendControlOnLink(LinkSide& side, std::uint32_t value, const char* doneTrace,
                                    const char* failedTrace) {
  scanner::NvUSB* link = side.Link();
  if (link == nullptr) {
    Trace(failedTrace);
    return false;
  }
  // A trace like the others: printed where a window or a tool's output would take it, it reached
  // the terminal whether or not traces were asked for.
  TraceF("NvUSB_VenderCmd_SetData:hDevice=%d, iCmd=%d, pData=%d, nBytes=%d\r\n", side.slot, 0,
         static_cast<int>(value), 4);
  const std::array<std::uint8_t, 4> data = LittleEndian32Bytes(value);
  if (!link->NvUSB_VenderCmd_SetData(kSetControl, data.data(), 4)) {
    Trace(failedTrace);
    return false;
  }
  Trace(doneTrace);
  return true;
}

void ScanSession::RequestControl(std::uint32_t value, const char* doneTrace,
                                 const char* failedTrace) {
  RunOnLink<bool>(
      [value, doneTrace, failedTrace](LinkSide& side) {
        return SendControlOnLink(side, value, doneTrace, failedTrace);
      },
      [](bool) {});
}

namespace {
constexpr const char* kStopDone = "ds: send Scan Stop Command done\r\n";
constexpr const char* kStopFailed = "ds: send Scan Stop Command failed\r\n";
constexpr const char* kGrayDone = "ds: send Gray Mode Command done\r\n";
constexpr const char* kGrayFailed = "ds: send Gray Mode Command failed\r\n";
constexpr const char* kColorDone = "ds: send Color Mode Command done\r\n";
constexpr const char* kColorFailed = "ds: send Color Mode Command failed\r\n";
constexpr const char* kDpiDone = "ds: send DPI Low Command done\r\n";
constexpr const char* kDpiFailed = "ds: send DPI Low Command failed\r\n";
} // namespace

std::uint32_t ScanSession::DpiLowValue(bool newFirmware) {
  return newFirmware ? kDpiLowNewer : kDpiLowOlder;
}

bool ScanSession::SendScanStop() {
  if (!SendControlOnLink(*link_, kScanStop, kStopDone, kStopFailed)) return false;
  if (!timer_->IsRunning()) StartTimer();
  state_ = ScanState::Stopping;
  return true;
}

void ScanSession::RequestScanStop() {
  if (stopPending_) return;
  stopPending_ = true;
  RunOnLink<bool>(
      [](LinkSide& side) { return SendControlOnLink(side, kScanStop, kStopDone, kStopFailed); },
      [this](bool sent) {
        stopPending_ = false;
        if (!sent) return;
        if (!timer_->IsRunning()) StartTimer();
        state_ = ScanState::Stopping;
      });
}

bool ScanSession::SetGrayMode() {
  return SendControlOnLink(*link_, kGrayMode, kGrayDone, kGrayFailed);
}

bool ScanSession::SetColorMode() {
  return SendControlOnLink(*link_, kColorMode, kColorDone, kColorFailed);
}

bool ScanSession::SetDpiLow() {
  return SendControlOnLink(*link_, DpiLowValue(link_->newFirmware), kDpiDone, kDpiFailed);
}

void ScanSession::RequestColorMode(bool colour) {
  if (colour)
    RequestControl(kColorMode, kColorDone, kColorFailed);
  else
    RequestControl(kGrayMode, kGrayDone, kGrayFailed);
}

void ScanSession::RequestDpiLow() {
  RunOnLink<bool>(
      [](LinkSide& side) {
        return SendControlOnLink(side, DpiLowValue(side.newFirmware), kDpiDone, kDpiFailed);
      },
      [](bool) {});
}

} // namespace tessavo::scan
