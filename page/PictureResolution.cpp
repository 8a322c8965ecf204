// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/PictureResolution.h"

#include <cmath>
#include <cstring>

namespace tessavo::page {
namespace {

constexpr double kMetresPerInch = 0.0254;

// Bounds-checked reads of big- or little-endian numbers; out of range reads give nothing.
class Bytes {
public:
  Bytes(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}

  bool Has(std::size_t offset, std::size_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }
  std::optional<std::uint32_t> U16(std::size_t offset) const { return Read(offset, 2); }
  std::optional<std::uint32_t> U32(std::size_t offset) const { return Read(offset, 4); }
  std::span<const std::uint8_t> Span() const { return bytes_; }

private:
  std::optional<std::uint32_t> Read(std::size_t offset, std::size_t count) const {
    if (!Has(offset, count)) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t byte = bytes_[offset + (big_ ? i : count - 1 - i)];
      value = value << 8 | byte;
    }
    return value;
  }

  std::span<const std::uint8_t> bytes_;
  bool big_;
};

bool StartsWith(std::span<const std::uint8_t> bytes, const char* text, std::size_t length) {
  return bytes.size() >= length && std::memcmp(bytes.data(), text, length) == 0;
}

std::uint32_t ToDotsPerMetre(double dotsPerMetre) {
  if (!(dotsPerMetre >= 1.0) || dotsPerMetre > 4.0e9) return 0;
  return static_cast<std::uint32_t>(std::lround(dotsPerMetre));
}

std::optional<DotsPerMetre> Pair(std::uint32_t x, std::uint32_t y) {
  if (x == 0) x = y;
  if (y == 0) y = x;
  if (x == 0) return std::nullopt;
  return DotsPerMetre{x, y};
}

// Resolution tags of the first directory of a TIFF structure (a TIFF file, or a JPEG's EXIF).
std::optional<DotsPerMetre> TiffResolution(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8) return std::nullopt;
  bool big;
  if (StartsWith(tiff, "II*\0", 4)) {
    big = false;
  } else if (StartsWith(tiff, "MM\0*", 4)) {
    big = true;
  } else {
    return std::nullopt;
  }
  const Bytes bytes(tiff, big);
  const std::size_t directory = *bytes.U32(4);
  const auto count = bytes.U16(directory);
  if (!count) return std::nullopt;
  double resolution[2] = {0, 0};
  std::uint32_t unit = 2; // inches, when the file does not say
  for (std::size_t i = 0; i < *count; ++i) {
    const std::size_t entry = directory + 2 + 12 * i;
    const auto tag = bytes.U16(entry);
    const auto type = bytes.U16(entry + 2);
    if (!tag || !type) break;
    if ((*tag == 0x011A || *tag == 0x011B) && *type == 5) { // RATIONAL
      const auto at = bytes.U32(entry + 8);
      if (!at) continue;
      const auto numerator = bytes.U32(*at);
      const auto denominator = bytes.U32(*at + 4);
      if (numerator && denominator && *denominator != 0)
        resolution[*tag - 0x011A] = static_cast<double>(*numerator) / *denominator;
    } else if (*tag == 0x0128 && *type == 3) { // SHORT
      unit = bytes.U16(entry + 8).value_or(2);
    }
  }
  double perMetre;
  if (unit == 2) {
    perMetre = 1.0 / kMetresPerInch;
  } else if (unit == 3) {
    perMetre = 100.0;
  } else {
    return std::nullopt; // no absolute unit
  }
  return Pair(ToDotsPerMetre(resolution[0] * perMetre), ToDotsPerMetre(resolution[1] * perMetre));
}

std::optional<DotsPerMetre> JpegResolution(std::span<const std::uint8_t> file) {
  const Bytes bytes(file, true);
  std::optional<DotsPerMetre> jfif;
  std::size_t at = 2;
  while (bytes.Has(at, 4) && file[at] == 0xFF) {
    const std::uint8_t marker = file[at + 1];
    if (marker == 0xD9 || marker == 0xDA) break; // end of image, start of scan data
    if (marker == 0xFF) {                        // fill byte
      ++at;
      continue;
    }
    const std::size_t length = *bytes.U16(at + 2);
    if (length < 2 || !bytes.Has(at + 2, length)) break;
    const auto segment = file.subspan(at + 4, length - 2);
    if (marker == 0xE1 && StartsWith(segment, "Exif\0\0", 6)) {
      if (auto exif = TiffResolution(segment.subspan(6))) return exif;
    } else if (marker == 0xE0 && StartsWith(segment, "JFIF\0", 5) && segment.size() >= 12) {
      const Bytes fields(segment, true);
      const std::uint8_t unit = segment[7];
      const double perMetre = unit == 1 ? 1.0 / kMetresPerInch : unit == 2 ? 100.0 : 0.0;
      if (perMetre > 0)
        jfif = Pair(ToDotsPerMetre(*fields.U16(8) * perMetre),
                    ToDotsPerMetre(*fields.U16(10) * perMetre));
    }
    at += 2 + length;
  }
  return jfif;
}

std::optional<DotsPerMetre> PngResolution(std::span<const std::uint8_t> file) {
  const Bytes bytes(file, true);
  std::size_t at = 8;
  while (bytes.Has(at, 8)) {
    const std::size_t length = *bytes.U32(at);
    const auto type = file.subspan(at + 4, 4);
    if (!bytes.Has(at + 8, length)) break;
    if (StartsWith(type, "pHYs", 4) && length >= 9) {
      if (file[at + 16] != 1) return std::nullopt; // aspect ratio only
      return Pair(*bytes.U32(at + 8), *bytes.U32(at + 12));
    }
    if (StartsWith(type, "IDAT", 4) || StartsWith(type, "IEND", 4)) break;
    at += 12 + length;
  }
  return std::nullopt;
}

std::optional<DotsPerMetre> BmpResolution(std::span<const std::uint8_t> file) {
  const Bytes bytes(file, false);
  const auto headerSize = bytes.U32(14);
  if (!headerSize || *headerSize < 40) return std::nullopt; // the old header has none
  const auto x = bytes.U32(38);
  const auto y = bytes.U32(42);
  if (!x || !y) return std::nullopt;
  // Signed fields; a negative resolution means nothing.
  const auto positive = [](std::uint32_t value) { return value > 0x7FFFFFFFu ? 0u : value; };
  return Pair(positive(*x), positive(*y));
}

} // namespace

std::optional<DotsPerMetre> RecordedResolution(std::span<const std::uint8_t> file) {
  if (StartsWith(file, "\xFF\xD8", 2)) return JpegResolution(file);
  if (StartsWith(file, "\x89PNG\r\n\x1A\n", 8)) return PngResolution(file);
  if (StartsWith(file, "BM", 2)) return BmpResolution(file);
  return TiffResolution(file);
}

} // namespace tessavo::page
