// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/internal/Pictures.h"

#include "base/Trace.h"
#include "ocr/engine/CKOVAError.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace KOVA::internal {
namespace {

[[noreturn]] void Unreadable(const std::filesystem::path& path, const std::string& reason) {
  throw CKOVAError(CKOVAError::Kind::UnreadablePicture,
                   "cannot read the picture '" + path.string() + "': " + reason);
}

// Orientation detection is as sure at 150 dots per inch as at a scan's 300 (not at 100, where
// small print turns upside down), and faster.
constexpr unsigned kOrientationResolution = 150;
// Below this, reducing to 150 would save too little to be worth a copy.
constexpr unsigned kReduceForOrientationFrom = 240;
// Grey as Leptonica's luminance weighs the colours.
constexpr l_float32 kRedWeight = 0.3F;
constexpr l_float32 kGreenWeight = 0.5F;
constexpr l_float32 kBlueWeight = 0.2F;

// Latin text upright has more letters reaching above the x-height (b d f h k l t, capitals,
// digits) than below it (g j p q y). Leptonica counts both, across the lines and along them; an
// answer with less than this confidence, or less than this ratio to the other direction's, is
// left to Tesseract's orientation model. Its own thresholds are 8 and 2.5; pages of text reach
// 40 to 50, a few paragraphs around a photo about 20.
constexpr l_float32 kSureLatinTurn = 12.0F;
constexpr l_float32 kSureLatinTurnRatio = 2.5F;
// The least height in pixels of a mark that Tesseract's orientation detection takes for a
// character; it passes over marks more than twice as long one way as the other too.
constexpr l_int32 kLeastCharacterHeight = 10;
// Paper kept around the ink where the ink alone is looked at, in pixels of an orientation sample.
constexpr l_int32 kInkAreaMargin = 16;
// Rows of an orientation sample (four inches at 150 dots per inch) that the Latin-letter check
// looks at first: on a page of text its confidence is still more than twice the sure one.
constexpr l_int32 kLetterBandRows = 608;
// Deskew as Leptonica's own does it: a sweep over +-7 degrees in steps of 1 at a quarter of a
// scan's resolution, then a search down to a hundredth of a degree at half of it; a page turned
// by less than a tenth of a degree, or whose lines do not tell their angle surely, stays as it is.
constexpr int kSkewSweepReduction = 4;
constexpr int kSkewSearchReduction = 2;
constexpr l_float32 kSkewSweepRange = 7.0F;
constexpr l_float32 kSkewSweepStep = 1.0F;
constexpr l_float32 kSkewSearchStep = 0.01F;
constexpr l_float32 kLeastSkew = 0.1F;
constexpr l_float32 kLeastSkewConfidence = 3.0F;
constexpr auto kRadiansPerDegree = static_cast<l_float32>(3.1415926535 / 180.0);

bool IsGrey(const std::uint8_t* pixel) {
  return pixel[0] == pixel[1] && pixel[1] == pixel[2];
}

// True when no pixel of the 32-bit picture has colour.
bool Colourless(const Pix& pix) {
  const l_int32 width = pixGetWidth(&pix);
  const l_int32 height = pixGetHeight(&pix);
  const l_int32 wordsPerLine = pixGetWpl(&pix);
  const l_uint32* line = pixGetData(const_cast<Pix*>(&pix));
  for (l_int32 y = 0; y < height; ++y, line += wordsPerLine)
    for (l_int32 x = 0; x < width; ++x) {
      const l_uint32 word = line[x];
      const l_uint32 red = word >> L_RED_SHIFT & 0xff;
      if (red != (word >> L_GREEN_SHIFT & 0xff) || red != (word >> L_BLUE_SHIFT & 0xff))
        return false;
    }
  return true;
}

// A colour picture without colour is recognised the same in 8-bit grey (Tesseract thresholds
// each channel alike and reads the grey value), in a quarter of the memory and with less work
// in every step before recognition.
PixHandle GreyWhenColourless(PixHandle pix) {
  if (!pix || pixGetDepth(pix.get()) != 32 || !Colourless(*pix)) return pix;
  PixHandle grey = AdoptPix(pixGetRGBComponent(pix.get(), COLOR_RED));
  if (!grey) return pix;
  pixCopyResolution(grey.get(), pix.get());
  pixCopyInputFormat(grey.get(), pix.get());
  return grey;
}

// The size a BMP file states. Leptonica finds it only by decoding the whole picture, which would
// then be decoded a second time.
bool ReadBmpSize(const std::filesystem::path& path, l_int32& width, l_int32& height) {
  std::array<unsigned char, 26> header{};
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const size_t got = std::fread(header.data(), 1, header.size(), file);
  std::fclose(file);
  if (got < 18 || header[0] != 'B' || header[1] != 'M') return false;
  const auto number = [&](size_t at, size_t bytes) {
    std::uint32_t value = 0;
    for (size_t n = bytes; n-- > 0;) value = value << 8 | header[at + n];
    return value;
  };
  if (number(14, 4) == 12) { // the old OS/2 header: 16-bit sizes
    if (got < 22) return false;
    width = static_cast<l_int32>(number(18, 2));
    height = static_cast<l_int32>(number(20, 2));
    return true;
  }
  if (got < 26) return false;
  width = static_cast<l_int32>(static_cast<std::int32_t>(number(18, 4)));
  // A negative height is a picture stored top row first.
  height = std::abs(static_cast<std::int32_t>(number(22, 4)));
  return true;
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
    return GreyWhenColourless(AdoptPix(pixConvert24To32(pix.get())));
  case 32:
    // Transparent parts are read as if on white paper.
    if (pixGetSpp(pix.get()) == 4)
      return GreyWhenColourless(AdoptPix(pixAlphaBlendUniform(pix.get(), 0xffffff00)));
    return GreyWhenColourless(std::move(pix));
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
  const bool sized = format == IFF_BMP
                         ? ReadBmpSize(path, width, height)
                         : pixReadHeader(path.c_str(), &format, &width, &height, &bitsPerSample,
                                         &samplesPerPixel, &hasColormap) == 0;
  if (!sized) Unreadable(path, "its header is damaged");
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

PixHandle PictureFromPixels(const PicturePixels& pixels) {
  const int depth = pixels.bitsPerPixel;
  if (pixels.bits == nullptr || (depth != 8 && depth != 24) || pixels.width <= 0 ||
      pixels.height <= 0 || pixels.width > kMaxPictureSide || pixels.height > kMaxPictureSide ||
      pixels.pitch < pixels.width * (depth / 8))
    throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                     "the picture in memory (" + std::to_string(pixels.width) + " x " +
                         std::to_string(pixels.height) + " pixels of " + std::to_string(depth) +
                         " bits, rows of " + std::to_string(pixels.pitch) +
                         " bytes) cannot be recognised");
  const auto row = [&](int y) {
    const int stored = pixels.bottomUp ? pixels.height - 1 - y : y;
    return pixels.bits + static_cast<std::ptrdiff_t>(stored) * pixels.pitch;
  };
  bool grey = depth == 8;
  if (!grey) {
    grey = true;
    for (int y = 0; y < pixels.height && grey; ++y) {
      const std::uint8_t* pixel = row(y);
      for (int x = 0; x < pixels.width; ++x, pixel += 3)
        if (!IsGrey(pixel)) {
          grey = false;
          break;
        }
    }
  }
  PixHandle pix = AdoptPix(pixCreate(pixels.width, pixels.height, grey ? 8 : 32));
  if (!pix) throw CKOVAError(CKOVAError::Kind::EngineFailure, "there is no memory for the picture");
  const l_int32 wordsPerLine = pixGetWpl(pix.get());
  l_uint32* line = pixGetData(pix.get());
  for (int y = 0; y < pixels.height; ++y, line += wordsPerLine) {
    const std::uint8_t* source = row(y);
    if (depth == 8) {
      // In the order of memory, put into Leptonica's order of bytes in words below, all at once.
      std::memcpy(line, source, static_cast<std::size_t>(pixels.width));
    } else if (grey) {
      for (int x = 0; x < pixels.width; ++x) SET_DATA_BYTE(line, x, source[3 * x]);
    } else {
      for (int x = 0; x < pixels.width; ++x, source += 3)
        line[x] = static_cast<l_uint32>(source[2]) << L_RED_SHIFT |
                  static_cast<l_uint32>(source[1]) << L_GREEN_SHIFT |
                  static_cast<l_uint32>(source[0]) << L_BLUE_SHIFT;
    }
  }
  if (depth == 8 && pixEndianByteSwap(pix.get()) != 0)
    throw CKOVAError(CKOVAError::Kind::EngineFailure, "the picture could not be copied");
  if (pixels.dotsPerInch > 0) {
    const auto resolution = static_cast<l_int32>(pixels.dotsPerInch);
    pixSetResolution(pix.get(), resolution, resolution);
  }
  return pix;
}

PixHandle HalveGrey(Pix* grey) {
  const l_int32 width = pixGetWidth(grey) / 2;
  const l_int32 height = pixGetHeight(grey) / 2;
  if (width < 1 || height < 1) return nullptr;
  PixHandle half = AdoptPix(pixCreate(width, height, 8));
  if (!half) return nullptr;
  pixCopyResolution(half.get(), grey);
  pixScaleResolution(half.get(), 0.5F, 0.5F);
  const l_int32 sourceWords = pixGetWpl(grey);
  const l_int32 halfWords = pixGetWpl(half.get());
  const l_int32 wholeWords = width / 4;
  constexpr l_uint32 kLanes = 0x00FF00FF;
  // The sums of a word's two pairs of pixels over two rows, in two lanes of 16 bits, averaged:
  // the first pair's mean in bits 16 to 23, the second's in bits 0 to 7.
  const auto means = [](l_uint32 upper, l_uint32 lower) {
    const l_uint32 sums = ((upper >> 8) & kLanes) + (upper & kLanes) + ((lower >> 8) & kLanes) +
                          (lower & kLanes);
    return (sums >> 2) & kLanes;
  };
  for (l_int32 y = 0; y < height; ++y) {
    const l_uint32* upper = pixGetData(grey) + 2 * y * sourceWords;
    const l_uint32* lower = upper + sourceWords;
    l_uint32* line = pixGetData(half.get()) + y * halfWords;
    // Leptonica keeps a word's first pixel in its highest byte.
    for (l_int32 n = 0; n < wholeWords; ++n) {
      const l_uint32 first = means(upper[2 * n], lower[2 * n]);
      const l_uint32 second = means(upper[2 * n + 1], lower[2 * n + 1]);
      line[n] = ((first & 0x00FF0000) << 8) | ((first & 0xFF) << 16) |
                ((second & 0x00FF0000) >> 8) | (second & 0xFF);
    }
    for (l_int32 x = wholeWords * 4; x < width; ++x) {
      const l_int32 sum = GET_DATA_BYTE(upper, 2 * x) + GET_DATA_BYTE(upper, 2 * x + 1) +
                          GET_DATA_BYTE(lower, 2 * x) + GET_DATA_BYTE(lower, 2 * x + 1);
      SET_DATA_BYTE(line, x, static_cast<l_uint8>(sum >> 2));
    }
  }
  return half;
}

PixHandle OrientationSample(const PixHandle& picture, unsigned resolution,
                            unsigned& sampleResolution) {
  sampleResolution = resolution;
  if (resolution < kReduceForOrientationFrom) return picture;
  const float scale = static_cast<float>(kOrientationResolution) / static_cast<float>(resolution);
  // Averaging is enough for the detection; the sharpening that pixScale adds costs three times
  // as much. A grey page at twice the sample's resolution, the usual scan, is halved by whole
  // words of pixels, to the same means as Leptonica's area map.
  const bool halve = resolution == 2 * kOrientationResolution &&
                     pixGetDepth(picture.get()) == 8 && pixGetColormap(picture.get()) == nullptr;
  PixHandle sample =
      halve ? HalveGrey(picture.get())
            : AdoptPix(pixGetDepth(picture.get()) == 1 ? pixScale(picture.get(), scale, scale)
                                                       : pixScaleAreaMap(picture.get(), scale, scale));
  if (!sample) return picture;
  sampleResolution = kOrientationResolution;
  return sample;
}

PixHandle SampleInk(const PixHandle& picture, unsigned resolution) {
  // Leptonica reduces colour to grey by halves in one step; at other resolutions the colours are
  // reduced first, as for the orientation model.
  if (picture && pixGetDepth(picture.get()) == 32 && resolution == 2 * kOrientationResolution) {
    PixHandle grey = AdoptPix(
        pixScaleRGBToGray2(picture.get(), kRedWeight, kGreenWeight, kBlueWeight));
    if (grey) return Ink(grey);
  }
  unsigned sampleResolution = resolution;
  const PixHandle sample = OrientationSample(picture, resolution, sampleResolution);
  return sample ? Ink(sample) : nullptr;
}

namespace {

// The number of pixels of each grey level of an 8-bit picture without a colour map, as
// Leptonica's histogram counts them, in a third of its work: whole words of four pixels are
// counted in any order, in four tallies that do not wait on each other.
Numa* GreyHistogram(Pix* grey) {
  std::array<std::array<l_int32, 256>, 4> tallies{};
  const l_int32 width = pixGetWidth(grey);
  const l_int32 height = pixGetHeight(grey);
  const l_int32 wordsPerLine = pixGetWpl(grey);
  const l_int32 wholeWords = width / 4;
  const l_uint32* line = pixGetData(grey);
  for (l_int32 y = 0; y < height; ++y, line += wordsPerLine) {
    for (l_int32 n = 0; n < wholeWords; ++n) {
      const l_uint32 four = line[n];
      ++tallies[0][four & 0xFF];
      ++tallies[1][(four >> 8) & 0xFF];
      ++tallies[2][(four >> 16) & 0xFF];
      ++tallies[3][four >> 24];
    }
    for (l_int32 x = wholeWords * 4; x < width; ++x) ++tallies[0][GET_DATA_BYTE(line, x)];
  }
  Numa* histogram = numaCreate(256);
  if (histogram == nullptr) return nullptr;
  for (size_t level = 0; level < 256; ++level)
    numaAddNumber(histogram, static_cast<l_float32>(tallies[0][level] + tallies[1][level] +
                                                    tallies[2][level] + tallies[3][level]));
  return histogram;
}

} // namespace

PixHandle Ink(const PixHandle& sample) {
  if (pixGetDepth(sample.get()) == 1) return sample;
  // A grey sample is thresholded as it is; others are made grey first.
  const PixHandle grey = pixGetDepth(sample.get()) == 8 && pixGetColormap(sample.get()) == nullptr
                             ? sample
                             : AdoptPix(pixConvertTo8(sample.get(), 0));
  if (!grey) return nullptr;
  // One threshold for the whole sample, where ink and paper part (Otsu): the same split of the
  // grey levels' counts that Leptonica's adaptive Otsu makes with a single tile, without copying
  // the sample into its tile and back.
  Numa* histogram = GreyHistogram(grey.get());
  if (histogram == nullptr) return nullptr;
  l_int32 threshold = 0;
  const l_int32 failed = numaSplitDistribution(histogram, 0.0F, &threshold, nullptr, nullptr,
                                               nullptr, nullptr, nullptr);
  numaDestroy(&histogram);
  if (failed != 0) return nullptr;
  return AdoptPix(pixThresholdToBinary(grey.get(), threshold));
}

PixHandle InkArea(const PixHandle& ink) {
  if (!ink) return ink;
  Box* found = nullptr;
  if (pixClipBoxToForeground(ink.get(), nullptr, nullptr, &found) != 0 || found == nullptr)
    return ink;
  l_int32 x = 0, y = 0, width = 0, height = 0;
  boxGetGeometry(found, &x, &y, &width, &height);
  boxDestroy(&found);
  // Matches at the marks' edges look at the pixels beside them: they must stay paper.
  // Cut in steps of whole words from each edge: Leptonica's reductions group pixels from the
  // corner, and the picture turned a quarter starts from another one, so that every mark is
  // grouped as in the whole picture.
  const l_int32 pictureWidth = pixGetWidth(ink.get());
  const l_int32 pictureHeight = pixGetHeight(ink.get());
  const auto stepsIn = [](l_int32 paper) { return std::max(0, paper - kInkAreaMargin) / 32 * 32; };
  const l_int32 left = stepsIn(x);
  const l_int32 top = stepsIn(y);
  const l_int32 right = pictureWidth - stepsIn(pictureWidth - x - width);
  const l_int32 bottom = pictureHeight - stepsIn(pictureHeight - y - height);
  Box* area = boxCreate(left, top, right - left, bottom - top);
  PixHandle clipped = AdoptPix(pixClipRectangle(ink.get(), area, nullptr));
  boxDestroy(&area);
  return clipped ? clipped : ink;
}

PixHandle LetterBand(const PixHandle& ink) {
  if (!ink || pixGetHeight(ink.get()) <= kLetterBandRows) return ink;
  // Whole words from the top, as InkArea cuts.
  const l_int32 top = (pixGetHeight(ink.get()) - kLetterBandRows) / 2 / 32 * 32;
  Box* band = boxCreate(0, top, pixGetWidth(ink.get()), kLetterBandRows);
  PixHandle clipped = AdoptPix(pixClipRectangle(ink.get(), band, nullptr));
  boxDestroy(&band);
  return clipped ? clipped : ink;
}

std::size_t CharacterLikeMarks(const PixHandle& ink, std::size_t most) {
  Boxa* boxes = pixConnCompBB(ink.get(), 8);
  if (boxes == nullptr) return most + 1;
  std::size_t count = 0;
  const l_int32 total = boxaGetCount(boxes);
  for (l_int32 n = 0; n < total && count <= most; ++n) {
    l_int32 width = 0;
    l_int32 height = 0;
    boxaGetBoxGeometry(boxes, n, nullptr, nullptr, &width, &height);
    if (height >= kLeastCharacterHeight && width <= 2 * height && height <= 2 * width) ++count;
  }
  boxaDestroy(&boxes);
  return count;
}

std::optional<int> LatinTextTurn(const PixHandle& binary) {
  l_float32 upConfidence = 0;
  l_float32 leftConfidence = 0;
  if (!binary || pixOrientDetect(binary.get(), &upConfidence, &leftConfidence, 0, 0) != 0)
    return std::nullopt;
  // Decided as Leptonica's makeOrientDecision does, without its notes on standard error. A
  // positive up confidence is letters standing upright, a negative one upside down; a positive
  // left confidence is their tops pointing left (the page turned a quarter anticlockwise).
  const l_float32 up = std::abs(upConfidence);
  const l_float32 left = std::abs(leftConfidence);
  if (up >= kSureLatinTurn && up > kSureLatinTurnRatio * left) return upConfidence > 0 ? 0 : 180;
  if (left >= kSureLatinTurn && left > kSureLatinTurnRatio * up)
    return leftConfidence > 0 ? 270 : 90;
  tessavo::TraceF("ocr: Latin letters do not tell the orientation (up %.1f, left %.1f)\r\n",
                  static_cast<double>(upConfidence), static_cast<double>(leftConfidence));
  return std::nullopt;
}

PixHandle Straighten(const PixHandle& picture, unsigned resolution, double& angle,
                     PixHandle* sampleInk) {
  angle = 0;
  if (sampleInk) sampleInk->reset();
  const PixHandle ink = SampleInk(picture, resolution);
  if (!ink) {
    l_float32 found = 0;
    l_float32 confidence = 0;
    PixHandle straight = AdoptPix(pixFindSkewAndDeskew(picture.get(), 0, &found, &confidence));
    // Leptonica hands back the picture itself when the skew is too small or too uncertain.
    if (!straight || straight.get() == picture.get()) return picture;
    angle = -static_cast<double>(found);
    return straight;
  }
  // The sweep over angles and the search after it look at the page reduced 4 and 2 times at a
  // scan's resolution; the sample is reduced already, and the same lines are compared at the
  // same size on it for a fraction of thresholding and reducing the whole page.
  const double reduced = static_cast<double>(pixGetWidth(picture.get())) /
                         static_cast<double>(std::max(pixGetWidth(ink.get()), 1));
  const auto reduction = [&](int atFullSize) {
    int steps = 1;
    while (steps * 2 <= atFullSize && steps * 2 * reduced <= atFullSize * 1.25) steps *= 2;
    return steps;
  };
  const int sweepReduction = reduction(kSkewSweepReduction);
  const int searchReduction = std::min(reduction(kSkewSearchReduction), sweepReduction);
  l_float32 found = 0;
  l_float32 confidence = 0;
  if (pixFindSkewSweepAndSearch(ink.get(), &found, &confidence, sweepReduction, searchReduction,
                                kSkewSweepRange, kSkewSweepStep, kSkewSearchStep) != 0 ||
      std::abs(found) < kLeastSkew || confidence < kLeastSkewConfidence) {
    if (sampleInk) *sampleInk = ink;
    return picture;
  }
  PixHandle straight = AdoptPix(pixRotate(picture.get(), found * kRadiansPerDegree,
                                          L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
  if (!straight) return picture;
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
