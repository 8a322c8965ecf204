#include "ocr/engine/internal/Pictures.h"

#include "ocr/engine/CKOVAError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace KOVA::internal {
namespace {

[[noreturn]] void Unreadable(const std::filesystem::path& path, const std::string& reason) {
  throw CKOVAError(CKOVAError::Kind::UnreadablePicture,
                   "cannot read the picture '" + path.string() + "': " + reason);
}

// Tesseract takes 1, 8 and 32 bits per pixel without palette; everything else is brought there.
PixHandle Normalise(PixHandle pix) {
  if (pixGetColormap(pix.get()) != nullptr)
    pix = AdoptPix(pixRemoveColormap(pix.get(), REMOVE_CMAP_BASED_ON_SRC));
  if (!pix) return pix;
  switch (pixGetDepth(pix.get())) {
  case 1:
  case 8:
    return pix;
  case 2:
  case 4:
    return AdoptPix(pixConvertTo8(pix.get(), 0));
  case 16:
    return AdoptPix(pixConvert16To8(pix.get(), L_MS_BYTE));
  case 24:
    return AdoptPix(pixConvert24To32(pix.get()));
  case 32:
    // Transparent parts are read as if on white paper.
    if (pixGetSpp(pix.get()) == 4) return AdoptPix(pixAlphaBlendUniform(pix.get(), 0xffffff00));
    return pix;
  default:
    return {};
  }
}

} // namespace

PixHandle LoadPicture(const std::filesystem::path& path, unsigned pageIndex) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) Unreadable(path, "the file does not exist");
  if (!std::filesystem::is_regular_file(status)) Unreadable(path, "it is not a file");
  {
    FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) Unreadable(path, std::strerror(errno));
    std::fclose(probe);
  }

  l_int32 format = IFF_UNKNOWN;
  l_int32 width = 0;
  l_int32 height = 0;
  l_int32 bitsPerSample = 0;
  l_int32 samplesPerPixel = 0;
  l_int32 hasColormap = 0;
  if (findFileFormat(path.c_str(), &format) != 0 || format == IFF_UNKNOWN)
    Unreadable(path, "it is not a picture in a format Tessavo reads");
  if (pixReadHeader(path.c_str(), &format, &width, &height, &bitsPerSample, &samplesPerPixel,
                    &hasColormap) != 0)
    Unreadable(path, "its header is damaged");
  // Refuse oversized pictures before decoding them: a few bytes can claim gigapixels.
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    Unreadable(path, "its size " + std::to_string(width) + " x " + std::to_string(height) +
                         " pixels is outside 1 to " + std::to_string(kMaxPictureSide) +
                         " pixels a side");

  const bool isTiff = format == IFF_TIFF || format == IFF_TIFF_G3 || format == IFF_TIFF_G4 ||
                      format == IFF_TIFF_PACKBITS || format == IFF_TIFF_RLE ||
                      format == IFF_TIFF_LZW || format == IFF_TIFF_ZIP || format == IFF_TIFF_JPEG;
  PixHandle pix;
  if (isTiff) {
    l_int32 pages = 0;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) Unreadable(path, std::strerror(errno));
    const l_int32 counted = tiffGetCount(file, &pages);
    std::fclose(file);
    if (counted != 0) Unreadable(path, "its pages cannot be counted");
    if (pageIndex >= static_cast<unsigned>(pages))
      Unreadable(path, "it has no page " + std::to_string(pageIndex + 1) + " (it has " +
                           std::to_string(pages) + ")");
    pix = AdoptPix(pixReadTiff(path.c_str(), static_cast<l_int32>(pageIndex)));
  } else {
    if (pageIndex != 0)
      Unreadable(path, "it has no page " + std::to_string(pageIndex + 1) + " (it has 1)");
    pix = AdoptPix(pixRead(path.c_str()));
  }
  if (!pix) Unreadable(path, "its picture data is damaged");
  // Other pages of a TIFF file were not checked by the header read above.
  if (pixGetWidth(pix.get()) > kMaxPictureSide || pixGetHeight(pix.get()) > kMaxPictureSide)
    Unreadable(path,
               "the page is larger than " + std::to_string(kMaxPictureSide) + " pixels a side");
  const l_int32 depth = pixGetDepth(pix.get());
  pix = Normalise(std::move(pix));
  if (!pix) Unreadable(path, std::to_string(depth) + " bits per pixel are not supported");
  return pix;
}

PixHandle Straighten(const PixHandle& picture, double& angle) {
  l_float32 found = 0;
  l_float32 confidence = 0;
  PixHandle straight = AdoptPix(pixFindSkewAndDeskew(picture.get(), 0, &found, &confidence));
  // Leptonica hands back the picture itself when the skew is too small or too uncertain.
  if (!straight || straight.get() == picture.get()) {
    angle = 0;
    return picture;
  }
  // Leptonica counts clockwise; the page model counts the turn counter-clockwise.
  angle = -static_cast<double>(found);
  return straight;
}

PixHandle Turn(const PixHandle& picture, int degrees) {
  const int quarters = ((degrees / 90) % 4 + 4) % 4;
  if (quarters == 0) return picture;
  PixHandle turned = AdoptPix(pixRotateOrth(picture.get(), quarters));
  if (!turned) throw CKOVAError(CKOVAError::Kind::EngineFailure, "the page could not be turned");
  return turned;
}

} // namespace KOVA::internal
