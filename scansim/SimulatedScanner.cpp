// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/SimulatedScanner.h"

#include "base/ByteOrder.h"
#include "base/Format.h"
#include "scanner/VendorCommands.h"

#include <algorithm>
#include <cstring>

namespace tessavo::scansim {
namespace {

using scanner::kDataClass;
using scanner::kServiceClass;

using namespace scanner::vendor;
// Device memory never grows beyond this, whatever a block asks for.
constexpr std::size_t kMemoryLimit = 256U << 20;
// That is 1,048,576 entries. On reaching it Execute drops the oldest 524,288 in one go, so the
// cost of moving the rest down is not paid on each request.
constexpr std::size_t kRequestsKept = 1U << 20;

bool IsGetDataRequest(const scanner::CommandBlock& block, std::uint8_t command) {
  return block[0] == scanner::kVendorOpcode && block[10] == kDataClass &&
         block[11] == scanner::kGetDataRequest && block[12] == command;
}

bool IsHeaderRequest(const DeviceRequest& request) {
  return request.opcode == scanner::kVendorOpcode &&
         request.argument ==
             scanner::VendorArgument(kDataClass, scanner::kGetDataRequest, kGetBlockHeader);
}

} // namespace

// Splits the argument from its low byte up: 0x00050201 gives service class 0x01, sub 0x02 and
// command 5. The top byte shows only in the fallback name, which also covers known classes with an
// unknown sub.
std::string DeviceRequest::Name() const {
  const auto serviceClass = static_cast<std::uint8_t>(argument);
  const auto sub = static_cast<std::uint8_t>(argument >> 8);
  const auto command = static_cast<unsigned>((argument >> 16) & 0xFF);
  if (opcode == scanner::kMemoryReadOpcode) return Format("read 0x%x+%u", address, length);
  if (opcode != scanner::kVendorOpcode) return Format("opcode 0x%02x", opcode);
  if (serviceClass == kServiceClass) {
    switch (sub) {
    case scanner::kProbeSignature:
      return "probe";
    case scanner::kQueryIsLock:
      return "is-lock";
    case scanner::kQueryIsFinish:
      return "is-finish";
    case scanner::kQueryLock:
      return "lock";
    case scanner::kQueryUnLock:
      return "unlock";
    default:
      break;
    }
  } else if (serviceClass == kDataClass) {
    switch (sub) {
    case scanner::kGetDataRequest:
      return Format("get-request %u", command);
    case scanner::kGetDataFetch:
      return Format("get-fetch %u", command);
    case scanner::kSetData:
      return Format("set-data %u", command);
    default:
      break;
    }
  }
  return Format("vendor 0x%08x", argument);
}

SimulatedScanner::SimulatedScanner(scanner::Clock& clock, SimulatedScannerOptions options)
    : clock_(clock), options_(std::move(options)) {}

// Returns whether the request completed, not whether data was transferred. Failed requests are
// logged as well.
bool SimulatedScanner::Execute(int client, const scanner::CommandBlock& block,
                               std::uint8_t direction, std::uint8_t* data, std::uint32_t length) {
  std::lock_guard lock(mutex_);
  DeviceRequest request;
  request.time = clock_.Now();
  request.client = client;
  request.opcode = block[0];
  request.direction = direction;
  // Both fields are read whatever the opcode; the address counts for memory reads, the argument
  // for vendor commands.
  request.address = ReadBigEndian32(block, 2);
  request.length = length;
  // Little-endian, so block byte 10 becomes the low byte, the service class, followed by sub in
  // byte 11 and command in byte 12.
  request.argument = ReadLittleEndian32(block, 10);
  request.completed = ExecuteLocked(client, direction, data, length, request);
  // A long-running server keeps the recent past only.
  if (requests_.size() >= kRequestsKept)
    requests_.erase(requests_.begin(), requests_.begin() + kRequestsKept / 2);
  requests_.push_back(request);
  return request.completed;
}

bool SimulatedScanner::ExecuteLocked(int client, std::uint8_t direction, std::uint8_t* data,
                                     std::uint32_t length, const DeviceRequest& request) {
  const std::uint64_t number = requestCount_++;
  if (faults_.unplugAtRequest && number >= *faults_.unplugAtRequest) {
    if (!unplugReported_) Emit("fault: unplugged, every request fails from now on");
    unplugReported_ = true;
    return false;
  }
  if (VanishedLocked()) return false;
  // Unplugged when the host asks for the block after the last one it is to get.
  if (faults_.vanishAfter != 0 && scanBlocks_ >= faults_.vanishAfter && IsHeaderRequest(request)) {
    Emit(Format("fault: unplugged after block %d for %lld ms", scanBlocks_,
                static_cast<long long>(faults_.vanishFor.count())));
    faults_.vanishAfter = 0;
    vanishedUntil_ = clock_.Now() + faults_.vanishFor;
    if (scan_) EndScan("unplugged");
    locked_ = false;
    lockOwner_ = 0;
    running_ = 0;
    dropNextRead_ = false;
    return false;
  }
  UpdateSchedule();
  if (data == nullptr) length = 0;
  const auto reply = [&](const std::vector<std::uint8_t>& bytes) {
    if (direction != scanner::kDataIn || length == 0) return;
    std::memset(data, 0, length);
    const std::size_t count = std::min<std::size_t>(length, bytes.size());
    if (count != 0) std::memcpy(data, bytes.data(), count);
  };

  if (request.opcode == scanner::kMemoryReadOpcode) {
    if (direction != scanner::kDataIn) return true;
    if (dropNextRead_) {
      dropNextRead_ = false;
      Emit(Format("fault: block %d lost on the way", scan_ ? scan_->blocks : faults_.dropBlock));
      return false;
    }
    return ReadMemory(request.address, data, length);
  }
  // An opcode the controller does not know ends with a check condition: the request completed,
  // nothing was transferred.
  if (request.opcode != scanner::kVendorOpcode) return true;

  const auto serviceClass = static_cast<std::uint8_t>(request.argument);
  const auto sub = static_cast<std::uint8_t>(request.argument >> 8);
  const auto command = static_cast<std::uint8_t>(request.argument >> 16);
  if (serviceClass == kServiceClass) {
    if (sub == scanner::kProbeSignature) {
      reply({faults_.signature.begin(), faults_.signature.end()});
      return true;
    }
    if (sub >= scanner::kQueryIsLock && sub <= scanner::kQueryUnLock) {
      const std::uint32_t flag = ServiceQuery(client, sub);
      std::vector<std::uint8_t> words(16, 0);
      WriteLittleEndian32(words, 0, faults_.replySize);
      WriteLittleEndian32(words, 8, flag);
      reply(words);
      return true;
    }
    return true;
  }
  if (serviceClass != kDataClass) return true;

  if (!locked_ || lockOwner_ != client) {
    ++overlaps_;
    Emit(Format("fault: data command from client %d outside its service", client));
  }
  if (sub == scanner::kGetDataRequest && faults_.failingGetData[command]) return false;
  running_ = options_.finishAfter;
  switch (sub) {
  case scanner::kGetDataRequest:
    // The request phase prepares the reply; what it puts into the buffer is overwritten by the
    // fetch.
    prepared_[command] = GetData(command);
    reply({});
    return true;
  case scanner::kGetDataFetch:
    reply(prepared_[command]);
    return true;
  case scanner::kSetData:
    if (direction == scanner::kDataOut) SetData(command, {data, length});
    return true;
  default:
    return true;
  }
}

// Answers 1 for yes or done and 0 for no or refused; the caller puts it into the reply's flag
// word.
std::uint32_t SimulatedScanner::ServiceQuery(int client, std::uint8_t query) {
  switch (query) {
  case scanner::kQueryIsLock:
    return locked_ || faults_.stuckLock ? 1 : 0;
  case scanner::kQueryIsFinish:
    if (faults_.neverFinish) return 0;
    if (running_ > 0) {
      --running_;
      return 0;
    }
    return 1;
  case scanner::kQueryLock:
    // The lock does not nest: its own holder is refused as well.
    if (locked_ || faults_.stuckLock) return 0;
    locked_ = true;
    lockOwner_ = client;
    // Counts a lock taken by another client than the one before. Clients 1, 1, 2, 1 in turn make 2
    // handovers; the first lock makes none, as 0 means no earlier owner.
    if (lastLockOwner_ != 0 && lastLockOwner_ != client) ++handovers_;
    lastLockOwner_ = client;
    return 1;
  // Does not look at who asks, and answers 1 even when the lock was free.
  case scanner::kQueryUnLock:
    if (faults_.stuckLock) return 0;
    locked_ = false;
    lockOwner_ = 0;
    return 1;
  default:
    return 0;
  }
}

std::vector<std::uint8_t> SimulatedScanner::GetData(std::uint8_t command) {
  switch (command) {
  case kGetStatus: {
    // The first status query after ScheduleScans starts the clock, so the delay runs from when the
    // host begins polling. A query at 10 s with a delay of 2 s makes the scan start with the first
    // request at or after 12 s.
    if (!scheduleArmed_ && !schedule_.empty()) {
      scheduleArmed_ = true;
      nextScanAt_ = clock_.Now() + scheduleDelay_;
    }
    const auto status = LittleEndian32Bytes(faults_.statusAnswer.value_or(scan_ ? 1 : 0));
    return {status.begin(), status.end()};
  }
  case kGetBlockHeader:
    return NextHeader();
  case kGetFirmwareDate: {
    std::vector<std::uint8_t> text(kFirmwareDateBytes, 0);
    // Copies at most one byte less than the field holds, so the text always ends in a zero.
    std::memcpy(text.data(), options_.firmware.data(),
                std::min(options_.firmware.size(), kFirmwareDateBytes - 1));
    return text;
  }
  default:
    return {};
  }
}

void SimulatedScanner::SetData(std::uint8_t command, std::span<const std::uint8_t> bytes) {
  // Only command 0 with at least four bytes is taken; bytes after the fourth are ignored.
  if (command != 0 || bytes.size() < 4) {
    Emit(Format("fault: set-data %u with %zu bytes ignored", command, bytes.size()));
    return;
  }
  const std::uint32_t value = ReadLittleEndian32(bytes);
  // Kept even when the value matches none of the modes below, so SetDataValues shows what the host
  // really sent.
  setValues_.push_back(value);
  // A mode change reaches the next scan only, since a running scan holds the mode it started with.
  if (value == kGrayMode) colourMode_ = false;
  if (value == kColorMode) colourMode_ = true;
  if (value == kScanStop && scan_) EndScan("stopped by the host");
}

bool SimulatedScanner::ReadMemory(std::uint32_t address, std::uint8_t* data, std::uint32_t length) {
  // Added as size_t so that, where that is 64 bits wide, the sum cannot wrap: 0xFFFFFFF0 plus 0x20
  // gives 0x100000010, not 0x10, and is refused.
  const std::size_t end = static_cast<std::size_t>(address) + length;
  if (end > memory_.size()) {
    Emit(Format("fault: memory read 0x%x+%u beyond the device memory", address, length));
    return false;
  }
  if (length != 0) std::memcpy(data, memory_.data() + address, length);
  return true;
}

std::vector<std::uint8_t> SimulatedScanner::NextHeader() {
  const bool newer = NewerHeader();
  if (!scan_) return BlockHeader{}.Bytes(newer);
  Scan& scan = *scan_;
  const std::uint32_t rows = std::min(std::max<std::uint32_t>(scan.options.linesPerBlock, 1),
                                      scan.picture.height - scan.nextRow);
  ScanBlock block = LayOutBlock(scan.picture, scan.colour, scan.nextRow, rows, scan.options,
                                options_.blockAddress);
  const int index = scan.blocks++;
  const auto& overspeed = scan.options.overspeedBlocks;
  if (std::find(overspeed.begin(), overspeed.end(), index) != overspeed.end())
    block.header.status = 2;
  if (scan.options.editHeader) scan.options.editHeader(block.header, index);
  const int number = index + 1;
  scanBlocks_ = number;
  if (number == faults_.narrowBlock && scan.picture.width > 0) {
    // Without a window, so that no window arithmetic can make up for the missing column.
    block.header.window = 0;
    block.header.width = scan.picture.width - 1;
    Emit(Format("fault: block %d narrower than the page", number));
  }
  if (number == faults_.dropBlock) dropNextRead_ = true;
  WriteMemoryLocked(options_.blockAddress, block.bytes);
  scan.nextRow += rows;
  const std::vector<std::uint8_t> bytes = block.header.Bytes(newer);
  if (scan.nextRow >= scan.picture.height) EndScan("done");
  return bytes;
}

// Starts the next scheduled picture once its time has come. Does nothing while a scan runs or no
// time is set.
void SimulatedScanner::UpdateSchedule() {
  if (scan_ || !nextScanAt_ || clock_.Now() < *nextScanAt_) return;
  // Past the last picture a looping schedule goes back to the first; otherwise the time is cleared
  // and no more scans follow.
  if (nextPicture_ >= schedule_.size()) {
    if (!scheduleLoop_ || schedule_.empty()) {
      nextScanAt_.reset();
      return;
    }
    nextPicture_ = 0;
  }
  // Must be cleared before the start: an empty picture ends inside StartScanLocked, which sets the
  // time for the next one, and clearing afterwards would lose it.
  nextScanAt_.reset();
  StartScanLocked(schedule_[nextPicture_++], scheduleOptions_);
}

void SimulatedScanner::StartScanLocked(const ScanPicture& picture, const ScanOptions& options) {
  scan_ = Scan{picture, options, colourMode_, 0, 0};
  scanBlocks_ = 0;
  ++scansStarted_;
  const std::uint32_t per = std::max<std::uint32_t>(options.linesPerBlock, 1);
  Emit(Format("scan %d: %s, %ux%u %s, %u blocks of %u lines", scansStarted_, picture.name.c_str(),
              picture.width, picture.height, colourMode_ ? "colour" : "grey",
              (picture.height + per - 1) / per, per));
  if (picture.height == 0 || picture.width == 0) EndScan("empty picture");
}

void SimulatedScanner::EndScan(const char* how) {
  Emit(Format("scan %d: %s after %d blocks", scansStarted_, how, scan_ ? scan_->blocks : 0));
  scan_.reset();
  // The delay to the next picture runs from the end of this scan, however it ended.
  if (!schedule_.empty()) nextScanAt_ = clock_.Now() + scheduleDelay_;
}

// Called with mutex_ held, so a slow sink holds up the device's requests.
void SimulatedScanner::Emit(const std::string& line) {
  if (sink_) sink_(line);
}

void SimulatedScanner::GoSilent(const char* why) {
  if (faults_.silentFor) {
    silentUntil_ = clock_.Now() + *faults_.silentFor;
    Emit(Format("fault: no answer %s for %lld ms", why,
                static_cast<long long>(faults_.silentFor->count())));
  } else {
    silentUntil_ = std::chrono::milliseconds::max();
    Emit(Format("fault: no answer %s, for good", why));
  }
}

bool SimulatedScanner::VanishedLocked() {
  if (!vanishedUntil_) return false;
  if (clock_.Now() < *vanishedUntil_) return true;
  vanishedUntil_.reset();
  Emit("fault: plugged in again");
  return false;
}

bool SimulatedScanner::Answers(const scanner::CommandBlock& block) {
  std::lock_guard lock(mutex_);
  // Each silence comes once: a device that answers again stays answering.
  if (faults_.noAnswer && !silentUntil_ && IsGetDataRequest(block, kGetStatus)) {
    faults_.noAnswer = false;
    GoSilent("from the first status query");
  }
  // Silent when the host asks for the block after the last one it is to get.
  if (faults_.stallAfter != 0 && !silentUntil_ && scanBlocks_ >= faults_.stallAfter &&
      IsGetDataRequest(block, kGetBlockHeader)) {
    GoSilent(Format("after block %d", scanBlocks_).c_str());
    faults_.stallAfter = 0;
  }
  if (!silentUntil_) return true;
  if (clock_.Now() < *silentUntil_) return false;
  silentUntil_.reset();
  Emit("fault: answering again");
  return true;
}

bool SimulatedScanner::Present() {
  std::lock_guard lock(mutex_);
  return !VanishedLocked();
}

// The scanner does not wait itself; its transport reads the delay and sleeps before calling
// Execute, outside mutex_.
std::chrono::milliseconds SimulatedScanner::ReplyDelay() const {
  std::lock_guard lock(mutex_);
  return faults_.replyDelay;
}

void SimulatedScanner::StartScan(const ScanPicture& picture, const ScanOptions& options) {
  std::lock_guard lock(mutex_);
  StartScanLocked(picture, options);
}

// Replaces the schedule and disarms it until the next status query. A scan already running goes
// on.
void SimulatedScanner::ScheduleScans(std::vector<ScanPicture> pictures,
                                     std::chrono::milliseconds delay, bool loop,
                                     const ScanOptions& options) {
  std::lock_guard lock(mutex_);
  schedule_ = std::move(pictures);
  scheduleDelay_ = delay;
  scheduleLoop_ = loop;
  scheduleOptions_ = options;
  nextPicture_ = 0;
  scheduleArmed_ = false;
  nextScanAt_.reset();
}

bool SimulatedScanner::Scanning() const {
  std::lock_guard lock(mutex_);
  return scan_.has_value();
}

int SimulatedScanner::ScansStarted() const {
  std::lock_guard lock(mutex_);
  return scansStarted_;
}

void SimulatedScanner::Unplug(std::uint64_t fromRequest) {
  std::lock_guard lock(mutex_);
  faults_.unplugAtRequest = fromRequest;
  unplugReported_ = false;
}

// Memory, lock and a running scan are as they were before the unplugging.
void SimulatedScanner::Replug() {
  std::lock_guard lock(mutex_);
  faults_.unplugAtRequest.reset();
}

void SimulatedScanner::SetSignature(const scanner::ProbeAnswer& signature) {
  std::lock_guard lock(mutex_);
  faults_.signature = signature;
  if (signature != scanner::kScannerSignature) Emit("fault: wrong signature");
}

void SimulatedScanner::SetReplySize(std::uint32_t size) {
  std::lock_guard lock(mutex_);
  faults_.replySize = size;
  if (size != scanner::kServiceReplySize) Emit(Format("fault: service replies say size %u", size));
}

void SimulatedScanner::SetNeverFinish(bool never) {
  std::lock_guard lock(mutex_);
  faults_.neverFinish = never;
  if (never) Emit("fault: the service never finishes");
}

// Is-lock then answers 1 while lock and unlock answer 0. The real lock state is left alone and
// shows again once the fault is cleared.
void SimulatedScanner::SetStuckLock(bool stuck) {
  std::lock_guard lock(mutex_);
  faults_.stuckLock = stuck;
  if (stuck) Emit("fault: the service lock stays held");
}

void SimulatedScanner::SetReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  faults_.replyDelay = delay;
  if (delay.count() > 0)
    Emit(Format("fault: replies take %lld ms", static_cast<long long>(delay.count())));
}

void SimulatedScanner::SetStatusAnswer(std::optional<std::uint32_t> status) {
  std::lock_guard lock(mutex_);
  faults_.statusAnswer = status;
  if (status) Emit(Format("fault: status queries answer %u", *status));
}

// Fails the request phase only; a fetch still returns what was prepared earlier.
void SimulatedScanner::SetGetDataFailing(std::uint8_t command, bool failing) {
  std::lock_guard lock(mutex_);
  faults_.failingGetData[command] = failing;
  if (failing) Emit(Format("fault: get-data %u fails", command));
}

void SimulatedScanner::SetDropBlock(int block) {
  std::lock_guard lock(mutex_);
  faults_.dropBlock = block;
}

void SimulatedScanner::SetNarrowBlock(int block) {
  std::lock_guard lock(mutex_);
  faults_.narrowBlock = block;
}

void SimulatedScanner::SetStallAfter(int blocks,
                                     std::optional<std::chrono::milliseconds> silentFor) {
  std::lock_guard lock(mutex_);
  faults_.stallAfter = blocks;
  faults_.silentFor = silentFor;
}

void SimulatedScanner::SetNoAnswer(bool noAnswer,
                                   std::optional<std::chrono::milliseconds> silentFor) {
  std::lock_guard lock(mutex_);
  faults_.noAnswer = noAnswer;
  faults_.silentFor = silentFor;
}

void SimulatedScanner::SetVanish(int blocks, std::chrono::milliseconds duration) {
  std::lock_guard lock(mutex_);
  faults_.vanishAfter = blocks;
  faults_.vanishFor = duration;
}

void SimulatedScanner::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_ = {};
  silentUntil_.reset();
  vanishedUntil_.reset();
  dropNextRead_ = false;
}

// Equals the number the next request will get, so passing it to Unplug fails everything from that
// request on.
std::uint64_t SimulatedScanner::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requestCount_;
}

ScannerFaults SimulatedScanner::Faults() const {
  std::lock_guard lock(mutex_);
  return faults_;
}

// Sets the state a vanished program would leave. Owner -1 matches no client number handed out by
// SimulatedDrives, so a data command counts as an overlap until a client takes the lock itself.
void SimulatedScanner::LeaveService(bool locked, int finishQueries) {
  std::lock_guard lock(mutex_);
  locked_ = locked;
  lockOwner_ = -1;
  running_ = finishQueries;
}

bool SimulatedScanner::Locked() const {
  std::lock_guard lock(mutex_);
  return locked_;
}

void SimulatedScanner::WriteMemory(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  WriteMemoryLocked(address, bytes);
}

void SimulatedScanner::WriteMemoryLocked(std::uint32_t address,
                                         std::span<const std::uint8_t> bytes) {
  const std::size_t end = static_cast<std::size_t>(address) + bytes.size();
  // A write ending past the limit is dropped whole and without a report; memory stays as it was.
  if (end > kMemoryLimit) return;
  // A little slack past the end: the host reads a last odd byte as a 2-byte word.
  if (memory_.size() < end + 4) memory_.resize(end + 4);
  std::copy(bytes.begin(), bytes.end(), memory_.begin() + static_cast<std::ptrdiff_t>(address));
}

// Compares the first ten characters as text, which orders dates correctly because year, month and
// day have fixed widths: "2014/05/19" is older, "2014/05/20" already newer.
bool SimulatedScanner::NewerHeader() const {
  return options_.firmware.substr(0, 10) >= "2014/05/20";
}

// Returns a copy, so the caller can walk through it while requests go on arriving.
std::vector<DeviceRequest> SimulatedScanner::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::string> SimulatedScanner::RequestNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  names.reserve(requests_.size());
  for (const auto& request : requests_) names.push_back(request.Name());
  return names;
}

// Empties the log only; request numbering goes on, and so do the values from SetDataValues.
void SimulatedScanner::ClearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

std::vector<std::uint32_t> SimulatedScanner::SetDataValues() const {
  std::lock_guard lock(mutex_);
  return setValues_;
}

int SimulatedScanner::ServiceOverlaps() const {
  std::lock_guard lock(mutex_);
  return overlaps_;
}

int SimulatedScanner::LockHandovers() const {
  std::lock_guard lock(mutex_);
  return handovers_;
}

void SimulatedScanner::SetEventSink(std::function<void(const std::string&)> sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

} // namespace tessavo::scansim
