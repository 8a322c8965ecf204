// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/ScanSession.h"

#include "base/Trace.h"
#include "scan/DataBlock.h"
#include "scan/PageAssembler.h"
#include "scanner/NvUSB.h"
#include "scanner/VendorCommands.h"

#include <array>
#include <limits>
#include <memory>
#include <new>

// The data block fetch: one block of lines from the scanner into the page.
namespace tessavo::scan {
namespace {

using scanner::vendor::kGetBlockHeader;

constexpr unsigned kScanDotsPerMetre = 11811; // 300 dpi
constexpr std::size_t kMaxFieldValue = std::numeric_limits<int>::max();

} // namespace

int ScanSession::FetchDataBlock() {
  return AssembleBlock(ReadBlockOnLink(*link_, pageWidth_, lengthHint_));
}

// The link's part of a block: the header request and, when the header announces lines the page
// can take, the read of device memory. The same checks run again on the page's side, which
// traces what they find; here they only decide whether the memory is read.
ScanSession::LinkBlock ScanSession::ReadBlockOnLink(LinkSide& side, int pageWidth, int lengthHint) {
  LinkBlock block;
  scanner::NvUSB* link = side.Link();
  block.headerBytes = side.newFirmware ? scan::kNewHeaderBytes : scan::kOldHeaderBytes;
  block.headerAsked = link != nullptr;
  if (link == nullptr ||
      !link->NvUSB_VenderCmd_GetData(kGetBlockHeader, block.header.data(),
                                     static_cast<std::uint32_t>(block.headerBytes)))
    return block;
  block.headerRead = true;
  scan::DataHeader header = *scan::ParseDataHeader({block.header.data(), block.headerBytes});
  if (header.status == scan::kStatusNoData || scan::CheckBlock(header)) return block;
  scan::ClampWindow(header);
  if (pageWidth == 0 && lengthHint == 0) pageWidth = static_cast<int>(scan::FirstPageWidth(header));
  const int bytesPerPixel = scan::BytesPerPixel(header.colour);
  if (bytesPerPixel == 0) return block;
  const auto laid = scan::LayOutBlock(
      header, static_cast<std::uint32_t>(pageWidth < 0 ? 0 : pageWidth), bytesPerPixel);
  if (!laid.layout) return block;
  std::unique_ptr<std::uint8_t[]> raw(new (std::nothrow) std::uint8_t[laid.layout->rawBytes]);
  if (raw == nullptr) {
    block.allocationFailed = true;
    return block;
  }
  if (!link->xReadDeviceMemory(header.address, static_cast<std::uint32_t>(laid.layout->rawBytes),
                               raw.get()))
    return block;
  block.raw = std::move(raw);
  block.rawBytes = laid.layout->rawBytes;
  return block;
}

int ScanSession::AssembleBlock(LinkBlock block) {
  const bool headerAsked = block.headerAsked;
  std::optional<std::uint32_t> headerStatus;
  if (block.headerRead)
    headerStatus = scan::ParseDataHeader({block.header.data(), block.headerBytes})->status;
  const int result = AssembleLines(std::move(block));
  if (scan::BlockLost(headerAsked, headerStatus, result)) linesLost_ = true;
  return result;
}

int ScanSession::AssembleLines(LinkBlock block) {
  if (!block.headerRead) {
    Trace("Get Data Failed!\r\n");
    return -1;
  }
  scan::DataHeader header = *scan::ParseDataHeader({block.header.data(), block.headerBytes});
  if (header.status == scan::kStatusNoData) return 0;

  // A header that contradicts itself is refused before it can fix the page's geometry.
  if (auto fault = scan::CheckBlock(header)) {
    Trace(*fault);
    return -1;
  }
  // A window reaching a line or column past the block still names the page's lines: keep what
  // lies inside rather than dropping every block of the scan.
  if (auto clamped = scan::ClampWindow(header)) Trace(*clamped);
  const std::uint32_t linesKept = scan::LinesToKeep(header);
  if (pageWidth_ == 0 && lengthHint_ == 0) {
    pageWidth_ = static_cast<int>(scan::FirstPageWidth(header));
    lengthHint_ = scan::LengthHintFor(linesKept);
  }
  if (header.status == scan::kStatusOverspeed) Trace("Get Data:Overspeed\r\n");
  const int bytesPerPixel = scan::BytesPerPixel(header.colour);
  if (bytesPerPixel == 0) {
    TraceF("Get Data:Unknown color = %d\r\n", static_cast<int>(header.colour));
    return -1;
  }
  // Every block is cut to the width the first one fixed; it must hold that many pixels.
  const auto laid = scan::LayOutBlock(
      header, static_cast<std::uint32_t>(pageWidth_ < 0 ? 0 : pageWidth_), bytesPerPixel);
  if (!laid.layout) {
    Trace(laid.fault);
    return -1;
  }
  const scan::BlockLayout& layout = *laid.layout;

  if (block.allocationFailed) {
    Trace("AllocateMemory Failed");
    return -1;
  }
  // Not read (the device failed), or read for a page width an edit has changed since.
  if (block.raw == nullptr || block.rawBytes != layout.rawBytes) return -1;
  const float xScale = scan::ScaleFromFixed(header.xScale);
  const float yScale = scan::ScaleFromFixed(header.yScale);

  // Lines of another width or pixel size than those held cannot continue the same page (an
  // edit redefined the page's width during the scan, or the scanner changed its colour mode):
  // the page starts again from this block.
  if (!lines_->Fits(layout.pageWidth, bytesPerPixel)) {
    owner_.OnLinesDropped();
    lines_->Clear();
    bufferBytes_ = 0;
    linesHeld_ = 0;
  }
  // The line count and byte count are signed 32-bit fields: a page beyond them has no room.
  if (static_cast<std::size_t>(bufferBytes_) + layout.outputBytes > kMaxFieldValue ||
      static_cast<std::size_t>(linesHeld_) + linesKept > kMaxFieldValue)
    return 0;
  // The kept lines go from the raw block straight into the page's lines.
  if (!lines_->Append(layout, {block.raw.get(), layout.rawBytes})) return 0;
  block.raw.reset();
  bufferBytes_ += static_cast<int>(layout.outputBytes);
  linesHeld_ += static_cast<int>(linesKept);

  // The page is made anew from every line held, so an edit or a stretch of the page since the
  // last block is gone.
  page::PagePicture picture = lines_->MakeImage();
  if (picture.Empty()) {
    owner_.OnLinesDropped();
    Trace("FreeImage_ConvertFromRawBits Failed");
    return -1;
  }
  picture.SetPendingScale(xScale, yScale);
  picture.SetDotsPerMetre(kScanDotsPerMetre, kScanDotsPerMetre);
  owner_.OnBlockAssembled(std::move(picture), static_cast<int>(linesKept));
  return 1;
}

} // namespace tessavo::scan
