// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/PageAssembler.h"

#include <cstdlib>

namespace tessavo::scan {
namespace {

// One packed buffer of every line, grown block by block, and the page image made anew from all
// of it each time.
class PageRebuild final : public PageAssembler {
public:
  ~PageRebuild() override { std::free(buffer_); }

  void Clear() override {
    std::free(buffer_);
    buffer_ = nullptr;
    bytes_ = 0;
    lines_ = 0;
    width_ = 0;
    bytesPerPixel_ = 0;
  }

  bool Fits(std::size_t width, int bytesPerPixel) const override {
    return lines_ == 0 || (width == width_ && bytesPerPixel == bytesPerPixel_);
  }

  bool Append(const BlockLayout& layout, std::span<const std::uint8_t> raw) override {
    const std::size_t added = layout.outputBytes;
    if (added > 0) {
      auto* grown = static_cast<std::uint8_t*>(std::realloc(buffer_, bytes_ + added));
      if (grown == nullptr) return false;
      buffer_ = grown;
      CutBlock(layout, raw, {buffer_ + bytes_, added});
    }
    bytes_ += added;
    lines_ += layout.linesKept;
    width_ = layout.pageWidth;
    bytesPerPixel_ = layout.bytesPerPixel;
    return true;
  }

  std::size_t LineBytes() const override { return bytes_; }

  page::PagePicture MakeImage() override {
    if (buffer_ == nullptr) return {};
    const int pitch = static_cast<int>(width_) * bytesPerPixel_;
    // Bottom-up: the first line of the buffer becomes the bottom row; the flips then put it on
    // top and mirror every row.
    page::PagePicture image = page::PagePicture::CopyOfRows(
        buffer_, static_cast<int>(width_), static_cast<int>(lines_), pitch, bytesPerPixel_ * 8);
    image.Flip();
    image.Mirror();
    return image;
  }

private:
  std::uint8_t* buffer_ = nullptr;
  std::size_t bytes_ = 0;
  std::size_t lines_ = 0;
  std::size_t width_ = 0;
  int bytesPerPixel_ = 0;
};

} // namespace

std::unique_ptr<PageAssembler> MakeRebuildAssembler() {
  return std::make_unique<PageRebuild>();
}

} // namespace tessavo::scan
