// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/PictureHeaders.h"

#include <algorithm>

namespace tessavo::page {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Geometries = std::vector<PictureGeometry>;

std::uint32_t Little16(Bytes bytes, std::size_t at) {
  return bytes[at] | std::uint32_t{bytes[at + 1]} << 8;
}

std::uint32_t Big16(Bytes bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 8 | bytes[at + 1];
}

std::uint32_t Big32(Bytes bytes, std::size_t at) {
  return Big16(bytes, at) << 16 | Big16(bytes, at + 2);
}

std::uint32_t Little32(Bytes bytes, std::size_t at) {
  return Little16(bytes, at) | Little16(bytes, at + 2) << 16;
}

// Skips a chain of GIF data sub-blocks starting at `at`; the offset behind its terminator, or
// nothing when the chain runs past the bytes read.
std::optional<std::size_t> SkipSubBlocks(Bytes bytes, std::size_t at) {
  while (at < bytes.size()) {
    const std::size_t length = bytes[at];
    at += 1 + length;
    if (length == 0) return at;
  }
  return std::nullopt;
}

// Every frame is decoded at its own size, and a frame is drawn onto the logical screen when
// frames are composed: each page counts as the larger of the two.
std::optional<Geometries> Gif(Bytes bytes) {
  if (bytes.size() < 13) return std::nullopt;
  const std::uint32_t screenWidth = Little16(bytes, 6);
  const std::uint32_t screenHeight = Little16(bytes, 8);
  std::size_t at = 13;
  if (bytes[10] & 0x80) at += 3u << ((bytes[10] & 7) + 1);
  Geometries frames;
  while (at < bytes.size()) {
    const std::uint8_t kind = bytes[at];
    if (kind == 0x21 && at + 1 < bytes.size()) { // extension: label, then sub-blocks
      const auto next = SkipSubBlocks(bytes, at + 2);
      if (!next) break;
      at = *next;
    } else if (kind == 0x2C && at + 10 <= bytes.size()) { // image descriptor
      frames.push_back({std::max(Little16(bytes, at + 5), screenWidth),
                        std::max(Little16(bytes, at + 7), screenHeight), 8});
      std::size_t data = at + 10;
      if (bytes[at + 9] & 0x80) data += 3u << ((bytes[at + 9] & 7) + 1);
      const auto next = SkipSubBlocks(bytes, data + 1); // behind the LZW code size
      if (!next) break;
      at = *next;
    } else {
      break; // the trailer, or bytes that are no block
    }
  }
  if (frames.empty()) return std::nullopt;
  return frames;
}

std::optional<Geometries> Sgi(Bytes bytes) {
  if (bytes.size() < 12 || Big16(bytes, 0) != 474) return std::nullopt;
  const std::uint32_t bytesPerChannel = std::max<std::uint32_t>(bytes[3], 1);
  const std::uint32_t channels = std::max<std::uint32_t>(Big16(bytes, 10), 1);
  return Geometries{{Big16(bytes, 6), Big16(bytes, 8), 8 * bytesPerChannel * channels}};
}

// A JPEG 2000 codestream's SIZ segment: the decoder holds a 32-bit value per sample of every
// component, whatever their depth.
std::optional<Geometries> Codestream(Bytes bytes) {
  if (bytes.size() < 42 || Big16(bytes, 0) != 0xFF4F || Big16(bytes, 2) != 0xFF51)
    return std::nullopt;
  const std::uint32_t right = Big32(bytes, 8);
  const std::uint32_t bottom = Big32(bytes, 12);
  const std::uint32_t left = Big32(bytes, 16);
  const std::uint32_t top = Big32(bytes, 20);
  if (left > right || top > bottom) return std::nullopt;
  const std::uint32_t components = std::max<std::uint32_t>(Big16(bytes, 40), 1);
  return Geometries{{right - left, bottom - top, 32 * components}};
}

// A JP2 file's codestream box holds the codestream that is decoded, whatever its header box says.
std::optional<Geometries> Jp2(Bytes bytes) {
  std::size_t at = 0;
  while (at + 8 <= bytes.size()) {
    std::uint64_t length = Big32(bytes, at);
    std::size_t header = 8;
    if (length == 1) {
      if (at + 16 > bytes.size()) return std::nullopt;
      length = std::uint64_t{Big32(bytes, at + 8)} << 32 | Big32(bytes, at + 12);
      header = 16;
    } else if (length == 0) {
      length = bytes.size() - at;
    }
    if (Big32(bytes, at + 4) == 0x6A703263) // "jp2c"
      return Codestream(bytes.subspan(at + header));
    if (length < header || length > bytes.size() - at) return std::nullopt;
    at += static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

std::optional<Geometries> Dds(Bytes bytes) {
  if (bytes.size() < 20 || Big32(bytes, 0) != 0x44445320) // "DDS "
    return std::nullopt;
  return Geometries{{Little32(bytes, 16), Little32(bytes, 12), 32}};
}

} // namespace

std::optional<std::vector<PictureGeometry>> HeaderGeometry(std::string_view format,
                                                           std::span<const std::uint8_t> file) {
  if (format == "GIF") return Gif(file);
  if (format == "SGI") return Sgi(file);
  if (format == "J2K") return Codestream(file);
  if (format == "JP2") return Jp2(file);
  if (format == "DDS") return Dds(file);
  if (format == "KOALA") return Geometries{{320, 200, 24}}; // the format knows no other size
  return std::nullopt;
}

} // namespace tessavo::page
