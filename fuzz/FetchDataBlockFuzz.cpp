// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary block headers and device memory, served by the simulated scanner, through the scan
// controller's block fetch, with edits and saves of the page between blocks; the incremental page
// checked against the rebuilt one, and the pixel fields against the page image, after every block
// and every edit. Input: a flags byte, then blocks of a mode byte (bits 2..4 the edit after the
// block), 13 header words and a memory length with that many bytes of device memory.

#include "page/PageBitmap.h"
#include "scan/CScanner_FreeImage.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VirtualClock.h"
#include "scansim/SimulatedDrives.h"
#include "tests/support/TestSupport.h"

#include <FreeImage.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace {

using namespace tessavo;

constexpr std::uint32_t kBlockAddress = 0x8000; // where the simulated scanner puts its own block
constexpr std::size_t kMaxMemory = 0x4000;      // fuzz memory lies below it
constexpr int kMaxBlocks = 8;

class Input {
public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Word() {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return word;
  }
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    count = std::min(count, size_ - std::min(at_, size_));
    std::vector<std::uint8_t> bytes(data_ + at_, data_ + at_ + count);
    at_ += count;
    return bytes;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// What is done to both pages after a block, as a user might while the scan runs.
enum class Edit { None, Flip, Mirror, Stretch, Rotate, Trim, Save, None2 };

struct Block {
  scansim::BlockHeader header;
  std::vector<std::uint8_t> memory;
  Edit edit = Edit::None;
};

// Small numbers most of the time, so that the fuzzer reaches blocks that are kept; the words as
// they came when the mode byte says so, for the size checks.
std::uint32_t Shaped(std::uint32_t word, bool raw, std::uint32_t range) {
  return raw ? word : word % range;
}

Block ReadBlock(Input& in) {
  Block block;
  const std::uint8_t mode = in.Byte();
  const bool raw = (mode & 1) != 0;
  block.edit = static_cast<Edit>((mode >> 2) & 7);
  auto& h = block.header;
  h.status = Shaped(in.Word(), raw, 4);
  h.colour = Shaped(in.Word(), raw, 3);
  h.reserved = in.Word();
  h.width = Shaped(in.Word(), raw, 70);
  h.lines = Shaped(in.Word(), raw, 40);
  h.address = in.Word();
  h.window = (mode & 2) != 0 ? 1 : 0;
  h.firstColumn = Shaped(in.Word(), raw, h.width + 3);
  h.lastColumn = Shaped(in.Word(), raw, h.width + 3);
  h.firstLine = Shaped(in.Word(), raw, h.lines + 2);
  h.lastLine = Shaped(in.Word(), raw, h.lines + 2);
  h.xScale = Shaped(in.Word(), raw, 0x40000);
  h.yScale = Shaped(in.Word(), raw, 0x40000);
  std::size_t length = in.Byte();
  length |= static_cast<std::size_t>(in.Byte()) << 8;
  block.memory = in.Bytes(std::min(length, kMaxMemory));
  // Mostly inside the memory given, sometimes beyond it.
  if (!raw) h.address %= static_cast<std::uint32_t>(block.memory.size() + 16);
  return block;
}

class Quiet final : public PageObserver {
public:
  void OnPageChanged(const PageUpdate&) override {}
};

// One controller on its own simulated scanner, whose next block header is `next`.
struct Rig {
  Rig(const std::filesystem::path& events, char letter, bool newer, PageAssembly assembly)
      : drives(clock, events), letter(letter) {
    scansim::SimulatedScannerOptions options;
    options.firmware = newer ? "2015/01/01" : "2014/01/01";
    options.blockAddress = kBlockAddress;
    device = &drives.AddScanner(letter, options);
    scansim::ScanOptions scan;
    scan.linesPerBlock = 1;
    scan.editHeader = [this](scansim::BlockHeader& header, int) { header = next; };
    device->StartScan(
        scansim::ScanPicture::FromColour("fuzz", 1, 64, std::vector<std::uint8_t>(192)), scan);
    table = std::make_unique<scanner::NvUSBTable>(drives, clock);
    controller = std::make_unique<CScanner_FreeImage>(
        *table, page, std::make_unique<ManualPollTimer>(), assembly);
    controller->StartScan();
  }

  int Fetch(const Block& block) {
    next = block.header;
    device->WriteMemory(0, block.memory);
    return controller->FetchDataBlock();
  }

  scanner::VirtualClock clock;
  scansim::SimulatedDrives drives;
  char letter;
  scansim::SimulatedScanner* device = nullptr;
  std::unique_ptr<scanner::NvUSBTable> table;
  Quiet page;
  std::unique_ptr<CScanner_FreeImage> controller;
  scansim::BlockHeader next;
};

void Check(bool holds) {
  if (!holds) std::abort();
}

// The fields the owner reads describe the page image: a reader that walks Height() rows of
// Pitch() bytes from Bits() stays inside it (every byte is read, for AddressSanitizer).
void CheckFields(const CScanner_FreeImage& scanner) {
  FIBITMAP* image = page::BitmapOf(scanner.Page());
  if (image == nullptr) {
    Check(scanner.Bits() == nullptr);
    return;
  }
  Check(scanner.Bits() == FreeImage_GetBits(image));
  Check(scanner.Width() == static_cast<int>(FreeImage_GetWidth(image)));
  Check(scanner.Height() == static_cast<int>(FreeImage_GetHeight(image)));
  Check(scanner.BitsPerPixel() == static_cast<int>(FreeImage_GetBPP(image)));
  Check(scanner.Pitch() == static_cast<int>(FreeImage_GetPitch(image)));
  const std::size_t bytes =
      static_cast<std::size_t>(scanner.Pitch()) * static_cast<std::size_t>(scanner.Height());
  volatile std::uint8_t sink = 0;
  for (std::size_t i = 0; i < bytes; ++i) sink = static_cast<std::uint8_t>(sink ^ scanner.Bits()[i]);
}

void ExpectSame(const CScanner_FreeImage& fast, const CScanner_FreeImage& reference) {
  CheckFields(fast);
  CheckFields(reference);
  Check(fast.Width() == reference.Width() && fast.Height() == reference.Height());
  Check(fast.PageWidth() == reference.PageWidth() && fast.LengthHint() == reference.LengthHint());
  Check(fast.BufferBytes() == reference.BufferBytes());
  Check(fast.XScale() == reference.XScale() && fast.YScale() == reference.YScale());
  Check((fast.Bits() == nullptr) == (reference.Bits() == nullptr));
  if (fast.Bits() == nullptr) return;
  Check(fast.BitsPerPixel() == reference.BitsPerPixel() && fast.Pitch() == reference.Pitch());
  const std::size_t bytes =
      static_cast<std::size_t>(fast.Pitch()) * static_cast<std::size_t>(fast.Height());
  Check(std::memcmp(fast.Bits(), reference.Bits(), bytes) == 0);
}

// Whether the page is small enough, stretched by its pending scale, to edit within the time of
// one input.
bool SmallEnough(const CScanner_FreeImage& scanner) {
  const double stretched = static_cast<double>(scanner.Width()) * scanner.XScale() *
                           static_cast<double>(scanner.Height()) * scanner.YScale();
  return scanner.Bits() != nullptr && stretched < 1 << 20;
}

void Apply(Edit edit, CScanner_FreeImage& scanner, const std::filesystem::path& folder) {
  switch (edit) {
  case Edit::None:
  case Edit::None2:
    return;
  case Edit::Flip:
    scanner.FlipPage();
    return;
  case Edit::Mirror:
    scanner.MirrorPage();
    return;
  case Edit::Stretch:
    scanner.ApplyPendingScale();
    return;
  case Edit::Rotate:
    scanner.RotateRight();
    return;
  case Edit::Trim:
    scanner.TrimPage(1, 1, scanner.Width() - 1, scanner.Height() - 1);
    return;
  case Edit::Save:
    scanner.SaveBmp((folder / "page.bmp").string());
    return;
  }
}

// The service events' lock files of this run, removed when the fuzzer ends.
const std::filesystem::path& EventFolder() {
  static const tessavo::test::TempDir folder;
  return folder.Path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t flags = in.Byte();
  std::vector<Block> blocks;
  while (!in.Empty() && blocks.size() < kMaxBlocks) blocks.push_back(ReadBlock(in));

  const bool newer = (flags & 1) != 0;
  Rig fast(EventFolder(), 'E', newer, PageAssembly::Incremental);
  Rig reference(EventFolder(), 'F', newer, PageAssembly::Rebuild);
  for (const auto& block : blocks) {
    Check(fast.Fetch(block) == reference.Fetch(block));
    ExpectSame(*fast.controller, *reference.controller);
    if (block.edit != Edit::None && SmallEnough(*fast.controller)) {
      Apply(block.edit, *fast.controller, EventFolder());
      Apply(block.edit, *reference.controller, EventFolder());
      ExpectSame(*fast.controller, *reference.controller);
    }
  }
  // An edit of whatever page came out, where its stretch stays small.
  auto& scanner = *fast.controller;
  if ((flags & 2) != 0 && SmallEnough(scanner)) {
    scanner.RotateRight();
    CheckFields(scanner);
    scanner.TrimPage(1, 1, scanner.Width() - 1, scanner.Height() - 1);
    CheckFields(scanner);
    scanner.MirrorPage();
    CheckFields(scanner);
  }
  // A scan started without a scanner drops the page, and nothing may still point into it.
  scanner.SetSlot(0);
  scanner.StartScan();
  CheckFields(scanner);
  return 0;
}
