// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/PageAssembler.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tessavo::scan {
namespace {

// Rows are kept as the page image will show them: bottom-up, so the first line received lies at
// the top of the memory and every new line below the last one, cut from the scanner's block
// straight into place, mirrored, with the row padding of a page picture. The memory comes
// straight from the system: untouched rows cost nothing, and it arrives zeroed, as a picture's
// own padding is. Pictures made show it without a copy and keep it mapped while they live.
class PageCanvas final : public PageAssembler {
public:
  void Clear() override {
    memory_.reset();
    capacityRows_ = 0;
    lines_ = 0;
    width_ = 0;
    bytesPerPixel_ = 0;
    pitch_ = 0;
  }

  bool Fits(std::size_t width, int bytesPerPixel) const override {
    return lines_ == 0 || (width == width_ && bytesPerPixel == bytesPerPixel_);
  }

  bool Append(const BlockLayout& layout, std::span<const std::uint8_t> raw) override {
    if (lines_ == 0) {
      width_ = layout.pageWidth;
      bytesPerPixel_ = layout.bytesPerPixel;
      // FreeImage pads every row to a multiple of 4 bytes.
      pitch_ = (width_ * static_cast<std::size_t>(bytesPerPixel_) + 3) & ~std::size_t{3};
    }
    if (pitch_ == 0) { // lines without pixels: nothing to keep but their count
      lines_ += layout.linesKept;
      return true;
    }
    if (!Reserve(lines_ + layout.linesKept)) return false;
    const std::size_t rawLineBytes =
        std::size_t{layout.lineWidth} * static_cast<std::size_t>(layout.bytesPerPixel);
    const std::uint8_t* source = raw.data() + layout.startOffset;
    for (std::size_t line = 0; line < layout.linesKept; ++line, source += rawLineBytes) {
      CutMirrored(source, layout.lineWidth, RowAddress(lines_ + line));
    }
    lines_ += layout.linesKept;
    return true;
  }

  std::size_t LineBytes() const override {
    return lines_ * width_ * static_cast<std::size_t>(bytesPerPixel_);
  }

  page::PagePicture MakeImage() override {
    if (lines_ == 0 || pitch_ == 0) return {};
    // The newest line is the bottom row, the first row of a bottom-up picture.
    return page::PagePicture::ViewOfRows(RowAddress(lines_ - 1), static_cast<int>(width_),
                                         static_cast<int>(lines_), static_cast<int>(pitch_),
                                         bytesPerPixel_ * 8, memory_);
  }

private:
  struct Mapping {
    Mapping(std::uint8_t* mapped, std::size_t bytes) : data(mapped), size(bytes) {}
    ~Mapping() { ::munmap(data, size); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    std::uint8_t* data;
    std::size_t size;
  };

  // Row `line` (0 = first line received) sits at row capacity - 1 - line of the memory.
  std::uint8_t* RowAddress(std::size_t line) const {
    return memory_->data + (capacityRows_ - 1 - line) * pitch_;
  }

  // Makes room for `rows` rows, at least doubling the room each time so that a page costs few
  // moves. The old memory stays mapped while a picture shows it.
  bool Reserve(std::size_t rows) {
    if (rows <= capacityRows_) return true;
    const std::size_t wanted = std::max({capacityRows_ * 2, 2 * rows, kFirstRows});
    const std::size_t size = wanted * pitch_;
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data == MAP_FAILED) return false;
    // Large pages, where the system offers them, spare a fault per 4 KiB of new lines.
    ::madvise(data, size, MADV_HUGEPAGE);
    auto grown = std::make_shared<Mapping>(static_cast<std::uint8_t*>(data), size);
    if (lines_ > 0) {
      const std::size_t filled = lines_ * pitch_;
      std::memcpy(grown->data + grown->size - filled, memory_->data + memory_->size - filled,
                  filled);
    }
    memory_ = std::move(grown);
    capacityRows_ = wanted;
    return true;
  }

  // One line of the block, from its first kept pixel, written right to left: grey bytes, or
  // the pixels of the red, green and blue planes (each `lineWidth` bytes apart) as blue, green,
  // red.
  void CutMirrored(const std::uint8_t* source, std::size_t lineWidth, std::uint8_t* target) const {
    if (bytesPerPixel_ == 1) {
      std::reverse_copy(source, source + width_, target);
      return;
    }
    const std::uint8_t* red = source;
    const std::uint8_t* green = source + lineWidth;
    const std::uint8_t* blue = source + 2 * lineWidth;
    std::uint8_t* pixel = target + 3 * width_;
    for (std::size_t column = 0; column < width_; ++column) {
      pixel -= 3;
      pixel[0] = blue[column];
      pixel[1] = green[column];
      pixel[2] = red[column];
    }
  }

  // A page of 5000 lines (A4 and US legal at 300 dpi) fits in the first room.
  static constexpr std::size_t kFirstRows = 5000;

  std::shared_ptr<Mapping> memory_;
  std::size_t capacityRows_ = 0;
  std::size_t lines_ = 0;
  std::size_t width_ = 0;
  int bytesPerPixel_ = 0;
  std::size_t pitch_ = 0;
};

} // namespace

std::unique_ptr<PageAssembler> MakeIncrementalAssembler() {
  return std::make_unique<PageCanvas>();
}

} // namespace tessavo::scan
