// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pages of text for the cleaning tests, the simulated hand's scans of them, and the measures
// that compare a cleaned page with the page itself.

#include "clean/Raster.h"
#include "clean/ScanCleaner.h"
#include "scansim/HandPass.h"
#include "scansim/ScanPicture.h"

#include <string>
#include <vector>

namespace tessavo::test {

// A page of `lines` text lines at 100 dpi, evenly spaced, with margins; `wide` gives a page
// twice as wide as it is for two passes. Made once per kind and kept.
const scansim::ScanPicture& TextPage(bool wide = false);
// TextPage with a letterhead: a band of colour across its top, as dark as a desk.
const scansim::ScanPicture& LetterheadPage();
constexpr std::uint32_t kLetterheadRows = 40;
// The same kind of page in Chinese.
const scansim::ScanPicture& ChineseTextPage();
// The rows at which the text lines of TextPage sit (centres of their ink).
std::vector<double> InkLineCentres(const clean::Raster& page, double darkBelow = 128);
// Where a page's text lines stand: the foot of each line's dense band (the rows where the ink is
// at half the level of the dense rows or more), which is the baseline of Latin text and the foot
// of Chinese characters. Its middle would move with the capitals of a line and its head with the
// accents; descenders are too thin to reach the level. A band split by a row of thin strokes (many
// a Chinese character has one) is one line again, and a band too narrow to be a line's (a stroke
// standing out) is none.
std::vector<double> LineFeet(const clean::Raster& page);

clean::Raster RasterOf(const scansim::ScanPicture& picture, bool colour = true);
scansim::ScanPicture PictureOf(const clean::Raster& raster);

// How a cleaned page lies against the true page, by the truth of the scan it was cleaned from.
struct Fit {
  double areaOverlap = 0;   // found page against the true page in the scan: intersection / union
  double inkLost = 0;       // share of the page's ink in the scan that lies outside the found page
  double worstTurn = 0;     // degrees, the largest turn left between the cleaned and true page,
                            // over the rows of its text
  double worstShift = 0;    // pixels, the largest distance of a cleaned pixel from its true place
  // The largest departure of the page's stretch down the middle column, over a line pitch,
  // from its mean over the text: how unevenly lines a page spaces evenly come out spaced.
  double worstStretch = 0;
};
Fit Compare(const clean::CleanResult& cleaned, const scansim::HandTruth& truth,
            const scansim::ScanPicture& scan);

} // namespace tessavo::test
