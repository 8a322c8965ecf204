// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/usbip/MassStorage.h"

#include "scanner/NvUSBRequest.h"
#include "scansim/usbip/Bytes.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace tessavo::scansim::usbip {
namespace {

constexpr std::size_t kCbwSize = 31;
constexpr std::size_t kCswSize = 13;
constexpr std::uint32_t kCbwSignature = 0x43425355; // "USBC"
constexpr std::uint32_t kCswSignature = 0x53425355; // "USBS"
constexpr std::uint8_t kPassed = 0;
constexpr std::uint8_t kFailed = 1;
constexpr std::uint8_t kPhaseError = 2;

constexpr Sense kNoMedium{0x02, 0x3A, 0x00};
constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
constexpr Sense kInvalidField{0x05, 0x24, 0x00};
constexpr Sense kOutOfRange{0x05, 0x21, 0x00};

// The most sectors one command may move; the host never asks for more than its transfer limit.
constexpr std::uint32_t kMostSectors = 2048;

std::vector<std::uint8_t> Inquiry() {
  std::vector<std::uint8_t> data(36, ' ');
  data[0] = 0x00; // a direct-access block device
  data[1] = 0x80; // removable medium
  data[2] = 0x04; // SPC-2
  data[3] = 0x02;
  data[4] = 31;
  data[5] = data[6] = data[7] = 0;
  std::memcpy(&data[8], "TESSAVO ", 8);
  std::memcpy(&data[16], "Handheld Scanner", 16);
  std::memcpy(&data[32], "1.03", 4);
  return data;
}

// The caching page: no write cache, so the host needs no cache flushes.
void AppendCachingPage(std::vector<std::uint8_t>& data) {
  const std::size_t at = data.size();
  data.resize(at + 20);
  data[at] = 0x08;
  data[at + 1] = 0x12;
}

} // namespace

MassStorage::MassStorage(SimulatedScanner& scanner, FatMedium* medium, int client)
    : scanner_(scanner), medium_(medium), client_(client) {}

void MassStorage::Reset() {
  phase_ = Phase::Command;
  data_.clear();
  sent_ = 0;
}

CommandOutcome MassStorage::Fail(Sense sense) {
  sense_ = sense;
  return {kFailed, {}, false};
}

std::int32_t MassStorage::BulkOut(std::span<const std::uint8_t> bytes) {
  // A wrapper always starts a command: after a reset or a timed-out command the host starts
  // afresh, whatever this side still waited for.
  if (bytes.size() == kCbwSize && GetLe32(bytes.data()) == kCbwSignature) {
    Reset();
    tag_ = GetLe32(bytes.data() + 4);
    expected_ = GetLe32(bytes.data() + 8);
    const bool dataIn = (bytes[12] & 0x80) != 0;
    const std::uint8_t lun = bytes[13] & 0x0F;
    const std::uint8_t length = bytes[14] & 0x1F;
    cdb_.fill(0);
    if (lun != 0 || length == 0 || length > 16) {
      Finish({kPhaseError, {}, false}, 0);
      if (expected_ != 0 && !dataIn) {
        phase_ = Phase::DataOut; // take the data, then report the phase error
        status_ = kPhaseError;
      }
      return 0;
    }
    std::copy_n(bytes.data() + 15, length, cdb_.begin());
    if (!dataIn && expected_ != 0) {
      phase_ = Phase::DataOut;
      status_ = kPassed;
      return 0;
    }
    Finish(Run(cdb_, dataIn, {}, dataIn ? expected_ : 0), expected_);
    return 0;
  }
  if (phase_ != Phase::DataOut) return kStatusStall;
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  if (data_.size() < expected_) return 0;
  data_.resize(expected_);
  if (status_ == kPhaseError) {
    Finish({kPhaseError, {}, false}, 0);
  } else {
    const std::vector<std::uint8_t> gathered = std::move(data_);
    data_.clear();
    CommandOutcome outcome = Run(cdb_, false, gathered, 0);
    outcome.data.clear();
    Finish(outcome, 0);
  }
  return 0;
}

void MassStorage::Finish(const CommandOutcome& outcome, std::uint32_t length) {
  sent_ = 0;
  status_ = outcome.status;
  if (outcome.silent) {
    phase_ = Phase::Silent;
    return;
  }
  data_ = outcome.data;
  if (data_.size() > length) data_.resize(length);
  residue_ = expected_ - static_cast<std::uint32_t>(data_.size());
  phase_ = length != 0 ? Phase::DataIn : Phase::Status;
}

std::optional<std::vector<std::uint8_t>> MassStorage::BulkIn(std::uint32_t length,
                                                             std::int32_t& status) {
  status = 0;
  switch (phase_) {
  case Phase::Silent:
    return std::nullopt;
  case Phase::DataIn: {
    const std::size_t chunk = std::min<std::size_t>(length, data_.size() - sent_);
    std::vector<std::uint8_t> out(data_.begin() + static_cast<long>(sent_),
                                  data_.begin() + static_cast<long>(sent_ + chunk));
    sent_ += chunk;
    // A short transfer ends the data stage as well as the last full one.
    if (sent_ == data_.size()) phase_ = Phase::Status;
    return out;
  }
  case Phase::Status: {
    if (length < kCswSize) break;
    std::vector<std::uint8_t> csw(kCswSize);
    PutLe32(csw.data(), kCswSignature);
    PutLe32(csw.data() + 4, tag_);
    PutLe32(csw.data() + 8, status_ == kPhaseError ? 0 : residue_);
    csw[12] = status_;
    phase_ = Phase::Command;
    return csw;
  }
  case Phase::Command:
  case Phase::DataOut:
    break;
  }
  status = kStatusStall;
  return std::vector<std::uint8_t>();
}

CommandOutcome MassStorage::Run(const scanner::CommandBlock& cdb, bool dataIn,
                                std::span<const std::uint8_t> dataOut, std::uint32_t length) {
  const std::uint8_t opcode = cdb[0];
  if (opcode == scanner::kVendorOpcode || opcode == scanner::kMemoryReadOpcode)
    return Vendor(cdb, dataIn, dataOut, length);
  const std::uint64_t sectors = medium_ != nullptr ? medium_->SectorCount() : 0;
  switch (opcode) {
  case 0x00: // TEST UNIT READY
    return medium_ != nullptr ? CommandOutcome{} : Fail(kNoMedium);
  case 0x03: { // REQUEST SENSE: fixed format, then the sense is cleared
    std::vector<std::uint8_t> data(18);
    data[0] = 0x70;
    data[2] = sense_.key;
    data[7] = 10;
    data[12] = sense_.asc;
    data[13] = sense_.ascq;
    sense_ = {};
    return {kPassed, data, false};
  }
  case 0x12: // INQUIRY; no vital product data pages
    if ((cdb[1] & 0x01) != 0) return Fail(kInvalidField);
    return {kPassed, Inquiry(), false};
  case 0x1A:   // MODE SENSE (6)
  case 0x5A: { // MODE SENSE (10)
    const std::uint8_t page = cdb[2] & 0x3F;
    const bool six = opcode == 0x1A;
    std::vector<std::uint8_t> data(six ? 4 : 8);
    if (page == 0x08 || page == 0x3F) AppendCachingPage(data);
    if (six) {
      data[0] = static_cast<std::uint8_t>(data.size() - 1);
    } else {
      PutBe16(data.data(), static_cast<std::uint16_t>(data.size() - 2));
    }
    return {kPassed, data, false};
  }
  case 0x1B: // START STOP UNIT
  case 0x1E: // PREVENT ALLOW MEDIUM REMOVAL
  case 0x35: // SYNCHRONIZE CACHE (10)
  case 0x2F: // VERIFY (10)
    return {};
  case 0x23: { // READ FORMAT CAPACITIES
    if (medium_ == nullptr) return Fail(kNoMedium);
    std::vector<std::uint8_t> data(12);
    data[3] = 8;
    PutBe32(&data[4], static_cast<std::uint32_t>(sectors));
    data[8] = 0x02; // formatted medium
    PutBe16(&data[10], FatMedium::kSectorSize);
    return {kPassed, data, false};
  }
  case 0x25: { // READ CAPACITY (10)
    if (medium_ == nullptr) return Fail(kNoMedium);
    std::vector<std::uint8_t> data(8);
    PutBe32(data.data(), static_cast<std::uint32_t>(sectors - 1));
    PutBe32(&data[4], FatMedium::kSectorSize);
    return {kPassed, data, false};
  }
  case 0x9E: { // SERVICE ACTION IN: READ CAPACITY (16)
    if ((cdb[1] & 0x1F) != 0x10) return Fail(kInvalidField);
    if (medium_ == nullptr) return Fail(kNoMedium);
    std::vector<std::uint8_t> data(32);
    PutBe32(&data[4], static_cast<std::uint32_t>(sectors - 1));
    PutBe32(&data[8], FatMedium::kSectorSize);
    return {kPassed, data, false};
  }
  case 0x08: // READ (6)
  case 0x0A: { // WRITE (6)
    const std::uint64_t lba = (cdb[1] & 0x1Fu) << 16 | static_cast<unsigned>(cdb[2]) << 8 | cdb[3];
    const std::uint32_t count = cdb[4] == 0 ? 256 : cdb[4];
    return opcode == 0x08 ? ReadSectors(lba, count) : WriteSectors(lba, count, dataOut);
  }
  case 0x28: // READ (10)
  case 0x2A: { // WRITE (10)
    const std::uint64_t lba = GetBe32(&cdb[2]);
    const std::uint32_t count = GetBe16(&cdb[7]);
    return opcode == 0x28 ? ReadSectors(lba, count) : WriteSectors(lba, count, dataOut);
  }
  default:
    return Fail(kInvalidOpcode);
  }
}

CommandOutcome MassStorage::ReadSectors(std::uint64_t lba, std::uint32_t count) {
  if (medium_ == nullptr) return Fail(kNoMedium);
  if (count > kMostSectors) return Fail(kInvalidField);
  std::vector<std::uint8_t> data(std::size_t{count} * FatMedium::kSectorSize);
  if (!medium_->Read(lba, count, data.data())) return Fail(kOutOfRange);
  return {kPassed, std::move(data), false};
}

CommandOutcome MassStorage::WriteSectors(std::uint64_t lba, std::uint32_t count,
                                         std::span<const std::uint8_t> data) {
  if (medium_ == nullptr) return Fail(kNoMedium);
  // Fewer bytes than the sectors named: the host and this side disagree about the command.
  if (data.size() < std::size_t{count} * FatMedium::kSectorSize) return {kPhaseError, {}, false};
  if (!medium_->Write(lba, count, data.data())) return Fail(kOutOfRange);
  return {};
}

CommandOutcome MassStorage::Vendor(const scanner::CommandBlock& cdb, bool dataIn,
                                   std::span<const std::uint8_t> dataOut, std::uint32_t length) {
  if (!scanner_.Answers(cdb)) return {kPassed, {}, true};
  const std::chrono::milliseconds delay = scanner_.ReplyDelay();
  if (delay.count() > 0) std::this_thread::sleep_for(delay);
  std::vector<std::uint8_t> data = dataIn ? std::vector<std::uint8_t>(length)
                                          : std::vector<std::uint8_t>(dataOut.begin(), dataOut.end());
  const bool completed =
      scanner_.Execute(client_, cdb, dataIn ? scanner::kDataIn : scanner::kDataOut,
                       data.empty() ? nullptr : data.data(), static_cast<std::uint32_t>(data.size()));
  if (!completed) return {kPhaseError, dataIn ? std::move(data) : std::vector<std::uint8_t>(), false};
  return {kPassed, dataIn ? std::move(data) : std::vector<std::uint8_t>(), false};
}

} // namespace tessavo::scansim::usbip
