// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/CImage.h"
#include "ocr/engine/internal/Pix.h"

#include <cstddef>
#include <filesystem>
#include <optional>

// Picture work with Leptonica: loading, straightening and turning.
namespace KOVA::internal {

// Largest side Tesseract takes, in pixels.
inline constexpr int kMaxPictureSide = 32767;

// Page `pageIndex` of the picture file, as 1-bit, 8-bit grey or 32-bit colour without palette or
// alpha; a colour picture whose every pixel is grey as 8-bit grey. Throws CKOVAError
// (UnreadablePicture) with the path and the reason.
PixHandle LoadPicture(const std::filesystem::path& path, unsigned pageIndex);

// A copy of the pixels, upright (top row first), as LoadPicture brings a picture: 8-bit grey, or
// 32-bit colour when any pixel has colour. Throws CKOVAError (InvalidArgument) for pixels that
// PicturePixels does not describe.
PixHandle PictureFromPixels(const PicturePixels& pixels);

// An 8-bit grey picture without a colour map at half its width and height, each pixel the mean
// of four, rounded down, as Leptonica's area map halves it; null for a picture of less than two
// pixels either way.
PixHandle HalveGrey(Pix* grey);

// The picture as orientation detection looks at it: reduced to about 150 dots per inch when it
// has much more, which is enough for the detection and takes a fraction of the time.
// `resolution` is the picture's; `sampleResolution` is set to the sample's.
PixHandle OrientationSample(const PixHandle& picture, unsigned resolution,
                            unsigned& sampleResolution);

// The ink of the picture as deskew and the Latin-letter check look at it: Ink of the picture
// reduced as OrientationSample reduces it, a colour picture brought to grey as it is reduced
// (a quarter of the work of reducing its colours first).
PixHandle SampleInk(const PixHandle& picture, unsigned resolution);

// The ink of `sample`, one bit a pixel: the sample itself when it has one bit, else where ink and
// paper part for the whole sample (Otsu); nullptr when Leptonica fails.
PixHandle Ink(const PixHandle& sample);

// The part of `ink` that holds ink, with a margin of paper around it, for work that counts marks
// and gains nothing from the paper around them (a table or a few lines on a large page); `ink`
// itself when there is none or Leptonica fails.
PixHandle InkArea(const PixHandle& ink);

// The middle of `ink` where it is higher than the Latin-letter check needs: a band across it
// of some fifteen lines of print, whose letters tell the orientation as surely as a page's and
// cost a third of it to look at; `ink` itself when it is no higher or Leptonica fails.
PixHandle LetterBand(const PixHandle& ink);

// How many marks of `ink` Tesseract's orientation detection would look at as characters,
// counted up to `most` + 1 (which it returns too when Leptonica fails).
std::size_t CharacterLikeMarks(const PixHandle& ink, std::size_t most);

// The clockwise turn in degrees (0, 90, 180, 270) that a page of Latin-script text shows in
// `binary`, the ink of an orientation sample, told by how many of its letters reach up and how
// many down; nullopt unless the page shows it beyond doubt. Takes a few milliseconds.
std::optional<int> LatinTextTurn(const PixHandle& binary);

// The picture turned straight and the angle it was turned by, in degrees counter-clockwise; the
// same picture and 0 when it is straight or its skew cannot be told. `resolution` is the
// picture's. The skew is told from the ink of the orientation sample (Ink of OrientationSample);
// when the picture stays as it is, `sampleInk` (if given) receives that ink for the orientation
// to look at, else null.
PixHandle Straighten(const PixHandle& picture, unsigned resolution, double& angle,
                     PixHandle* sampleInk = nullptr);

// The picture turned clockwise by `degrees` (0, 90, 180 or 270).
PixHandle Turn(const PixHandle& picture, int degrees);

} // namespace KOVA::internal
