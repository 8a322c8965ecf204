#include "scan/CScanner_FreeImage.h"

#include "base/ByteOrder.h"
#include "base/Trace.h"
#include "scan/DataBlock.h"
#include "scan/PageAssembler.h"
#include "scanner/DriveWalk.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VendorCommands.h"

#include <FreeImage.h>

#include <array>

// Construction, scanner detection, the poll and the scanner's control commands.
namespace tessavo {
namespace {

using namespace scanner::vendor;

constexpr std::chrono::milliseconds kPollPeriod{10};
// Ticks without a new page image after which a scanner whose status cannot be read is stopped.
constexpr int kIdleTicksBeforeStop = 200;

CScanner_FreeImage* g_registered = nullptr;

void OnFreeImageMessage(FREE_IMAGE_FORMAT format, const char* /*message*/) {
  const char* name = FreeImage_GetFormatFromFIF(format);
  TraceF("Format %s\r\n", name != nullptr ? name : "unknown");
}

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

} // namespace

CScanner_FreeImage::CScanner_FreeImage(scanner::NvUSBTable& table, PageObserver& owner,
                                       std::unique_ptr<PollTimer> timer, PageAssembly assembly)
    : table_(table), owner_(owner), timer_(std::move(timer)),
      lines_(assembly == PageAssembly::Rebuild ? scan::MakeRebuildAssembler()
                                               : scan::MakeIncrementalAssembler()) {
  g_registered = this;
  ResetScanner();
  FreeImage_Initialise(FALSE);
  FreeImage_SetOutputMessage(OnFreeImageMessage);
}

CScanner_FreeImage::~CScanner_FreeImage() {
  Trace("~CScanner_FreeImage\r\n");
  StopTimer();
  UnloadImage();
  Trace("~CScanner_FreeImage 2\r\n");
  lines_->Clear();
  Trace("~CScanner_FreeImage 3\r\n");
  FreeImage_DeInitialise();
  Trace("~CScanner_FreeImage 4\r\n");
  if (g_registered == this) g_registered = nullptr;
}

CScanner_FreeImage* CScanner_FreeImage::Registered() {
  return g_registered;
}

int CScanner_FreeImage::Pitch() const {
  if (image_ != nullptr) return static_cast<int>(FreeImage_GetPitch(image_));
  const std::int64_t bitsPerRow = std::int64_t{width_} * bitsPerPixel_;
  return static_cast<int>((bitsPerRow + 31) / 32 * 4);
}

scanner::NvUSB* CScanner_FreeImage::Link() {
  return table_.ForSlot(slot_);
}

void CScanner_FreeImage::StopTimer() {
  if (timer_->IsRunning()) timer_->Stop();
}

void CScanner_FreeImage::StartTimer() {
  timer_->Start(kPollPeriod, [this] { OnPollTimer(); });
}

void CScanner_FreeImage::DropPage() {
  StopTimer();
  UnloadImage();
  bits_ = nullptr;
  lines_->Clear();
  bufferBytes_ = 0;
  linesHeld_ = 0;
  height_ = 0;
  width_ = 0;
  pageWidth_ = 0;
  lengthHint_ = 0;
}

bool CScanner_FreeImage::ResetScanner() {
  DropPage();
  idleTicks_ = 0;
  done_ = false;
  newFirmware_ = false;
  DetectScanner();
  bits_ = nullptr;
  return true;
}

void CScanner_FreeImage::DetectScanner() {
  table_.foundScannerSlot = 0;
  scanner::FindScannerDrive(table_.Drives(),
                            [this](char letter) { return table_.OnScannerDriveFound(letter); });
  slot_ = table_.foundScannerSlot;
  if (slot_ == 0) return;
  if (slot_ > scanner::NvUSBTable::kSlots) {
    slot_ = 0;
    return;
  }
  if (!Link()->xOpenDrive(scanner::LetterOfSlot(slot_))) {
    slot_ = 0;
    return;
  }
  std::string date;
  if (ReadFirmwareDate(date) && scan::IsNewFirmwareDate(date)) newFirmware_ = true;
}

bool CScanner_FreeImage::ReadFirmwareDate(std::string& text) {
  scanner::NvUSB* link = Link();
  if (link == nullptr) return false;
  std::array<char, 260> reply{};
  if (!link->NvUSB_VenderCmd_GetData(kGetFirmwareDate, reply.data(), kFirmwareDateBytes))
    return false;
  std::size_t length = 0;
  while (length < kFirmwareDateBytes && reply[length] != '\0') ++length;
  text = Latin1ToUtf8(reply.data(), length);
  return true;
}

bool CScanner_FreeImage::StartScan() {
  DropPage();
  if (Link() == nullptr) {
    Trace("ds: Failed - could not connect to scanner\r\n");
    return false;
  }
  StartTimer();
  state_ = ScanState::Scanning;
  bits_ = nullptr;
  idleTicks_ = 0;
  done_ = false;
  return true;
}

std::optional<std::uint32_t> CScanner_FreeImage::ReadScannerStatus() {
  scanner::NvUSB* link = Link();
  std::array<std::uint8_t, 4> reply{};
  if (link == nullptr || !link->NvUSB_VenderCmd_GetData(kGetStatus, reply.data(), 4))
    return std::nullopt;
  return ReadLittleEndian32(reply);
}

void CScanner_FreeImage::OnPollTimer() {
  // A tick that outlived its controller or its timer does nothing.
  if (g_registered != this || !timer_->IsRunning()) return;
  switch (state_) {
  case ScanState::Idle:
    return;
  case ScanState::Scanning: {
    if (done_) return;
    ++idleTicks_;
    if (FetchDataBlock() > 0) idleTicks_ = 0;
    if (const auto status = ReadScannerStatus()) {
      if (*status != kStatusScanning) done_ = true;
      return;
    }
    if (idleTicks_ >= kIdleTicksBeforeStop) SendScanStop();
    return;
  }
  case ScanState::Stopping:
    if (ReadScannerStatus() == kStatusIdle) done_ = true;
    return;
  }
}

bool CScanner_FreeImage::SendControl(std::uint32_t value, const char* doneTrace,
                                     const char* failedTrace) {
  scanner::NvUSB* link = Link();
  if (link == nullptr) {
    Trace(failedTrace);
    return false;
  }
  // A trace like the others: printed where a window or a tool's output would take it, it reached
  // the terminal whether or not traces were asked for.
  TraceF("NvUSB_VenderCmd_SetData:hDevice=%d, iCmd=%d, pData=%d, nBytes=%d\r\n", slot_, 0,
         static_cast<int>(value), 4);
  const std::array<std::uint8_t, 4> data = LittleEndian32Bytes(value);
  if (!link->NvUSB_VenderCmd_SetData(kSetControl, data.data(), 4)) {
    Trace(failedTrace);
    return false;
  }
  Trace(doneTrace);
  return true;
}

bool CScanner_FreeImage::SendScanStop() {
  if (!SendControl(kScanStop, "ds: send Scan Stop Command done\r\n",
                   "ds: send Scan Stop Command failed\r\n"))
    return false;
  if (!timer_->IsRunning()) StartTimer();
  state_ = ScanState::Stopping;
  return true;
}

bool CScanner_FreeImage::SetGrayMode() {
  return SendControl(kGrayMode, "ds: send Gray Mode Command done\r\n",
                     "ds: send Gray Mode Command failed\r\n");
}

bool CScanner_FreeImage::SetColorMode() {
  return SendControl(kColorMode, "ds: send Color Mode Command done\r\n",
                     "ds: send Color Mode Command failed\r\n");
}

bool CScanner_FreeImage::SetDpiLow() {
  return SendControl(newFirmware_ ? kDpiLowNewer : kDpiLowOlder,
                     "ds: send DPI Low Command done\r\n", "ds: send DPI Low Command failed\r\n");
}

} // namespace tessavo
