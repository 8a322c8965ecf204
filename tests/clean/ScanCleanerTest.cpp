// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/PageRasters.h"
#include "clean/ScanCleaner.h"

#include "tests/clean/HandPages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace tessavo {
namespace {

using clean::CleanScan;
using scansim::HandOptions;
using scansim::HandPass;
using scansim::HandTruth;

enum class Page { kEnglish, kChinese, kLetterhead };

struct HandCase {
  const char* name;
  HandOptions hand;
  Page page = Page::kEnglish;
};

void PrintTo(const HandCase& c, std::ostream* out) { *out << c.name; }

class CleanHandScan : public ::testing::TestWithParam<HandCase> {};

TEST_P(CleanHandScan, FindsStraightensAndEvensThePage) {
  const HandCase& c = GetParam();
  const scansim::ScanPicture& page = c.page == Page::kChinese      ? test::ChineseTextPage()
                                     : c.page == Page::kLetterhead ? test::LetterheadPage()
                                                                   : test::TextPage();
  HandTruth truth;
  const scansim::ScanPicture scan = HandPass(page, c.hand, &truth);
  const clean::CleanResult cleaned = CleanScan(test::RasterOf(scan));
  ASSERT_TRUE(cleaned.found);
  EXPECT_TRUE(cleaned.changed);
  const test::Fit fit = test::Compare(cleaned, truth, scan);
  EXPECT_GE(fit.areaOverlap, 0.98);
  // The letterhead's band is ink out to the paper's edge, where a cut to a fraction of a pixel
  // may leave out an edge pixel of it here and there.
  EXPECT_LE(fit.inkLost, c.page == Page::kLetterhead ? 0.001 : 0.0);
  EXPECT_LE(fit.worstTurn, 0.1);
  // The page's margins are white out to its edges (but for the letterhead's band): no line of
  // desk, nor of pixels half desk.
  const clean::Raster& out = cleaned.page;
  const auto light = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = out.Row(y) + x * 3;
    if (c.page == Page::kLetterhead && y < test::kLetterheadRows - 4)
      return std::abs(p[0] - 120) < 24 && std::abs(p[1] - 30) < 24 && std::abs(p[2] - 140) < 24;
    if (c.page == Page::kLetterhead && y < test::kLetterheadRows + 4)
      return true; // the band's foot
    return (p[0] + p[1] + p[2]) / 3 >= 235;
  };
  int darkEdge = 0;
  for (std::uint32_t x = 0; x < out.width; ++x)
    darkEdge += !light(x, 0) + !light(x, out.height - 1);
  for (std::uint32_t y = 0; y < out.height; ++y)
    darkEdge += !light(0, y) + !light(out.width - 1, y);
  EXPECT_EQ(darkEdge, 0) << "pixels of the page's edge darker than its paper";
  // The lines are spaced as on the page, within 2 % of their distance. The hand's speed over
  // the whole page cannot be told from the page, so the distances are compared to their mean.
  // Latin lines by the middles of their ink; Chinese ones, which a row of thin strokes splits
  // there, by their feet.
  const auto where = c.page == Page::kChinese ? test::LineFeet : [](const clean::Raster& r) {
    return test::InkLineCentres(r);
  };
  // Below the letterhead's band, whose dense rows would raise the level that tells a line.
  const auto text = [&](clean::Raster r) {
    const std::uint32_t skip = c.page == Page::kLetterhead ? test::kLetterheadRows + 10 : 0;
    r.bytes.erase(r.bytes.begin(),
                  r.bytes.begin() + static_cast<std::ptrdiff_t>(std::size_t{skip} * r.stride));
    r.height -= skip;
    return r;
  };
  const std::vector<double> lines = where(text(cleaned.page));
  const std::vector<double> truly = where(text(test::RasterOf(page)));
  ASSERT_EQ(lines.size(), truly.size());
  const double mean = (lines.back() - lines.front()) / static_cast<double>(lines.size() - 1);
  const double trueMean = (truly.back() - truly.front()) / static_cast<double>(truly.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_NEAR((lines[i] - lines[i - 1]) / mean, (truly[i] - truly[i - 1]) / trueMean, 0.02)
        << "after line " << i;
}

HandOptions Hand(std::uint32_t seed, double angle, double drift, double curve, double speed,
                 std::uint32_t desk) {
  HandOptions hand;
  hand.seed = seed;
  hand.angleDegrees = angle;
  hand.driftDegrees = drift;
  hand.curveDegrees = curve;
  hand.speedVariation = speed;
  hand.deskBefore = hand.deskAfter = hand.deskBeside = desk;
  return hand;
}

INSTANTIATE_TEST_SUITE_P(
    Hands, CleanHandScan,
    ::testing::Values(HandCase{"desk_only", Hand(1, 0, 0, 0, 0, 30 * 2)},
                      HandCase{"tilted", Hand(2, 2.5, 0, 0, 0, 30 * 2)},
                      HandCase{"tilted_back", Hand(3, -3, 0, 0, 0, 40 * 2)},
                      HandCase{"drifting", Hand(4, 1, 1.5, 0, 0, 30 * 2)},
                      HandCase{"curved", Hand(5, 0.5, 0, 1, 0, 30 * 2)},
                      HandCase{"uneven_speed", Hand(6, 0, 0, 0, 0.15, 30 * 2)},
                      HandCase{"tilt_speed", Hand(8, 2, 0, 0, 0.12, 50)},
                      HandCase{"everything", Hand(7, 1.5, -1, 0.7, 0.12, 25 * 2)},
                      HandCase{"chinese_tilted", Hand(10, 1.5, 0, 0, 0, 50), Page::kChinese},
                      HandCase{"chinese_everything", Hand(11, 1.5, -0.8, 0.5, 0.1, 50),
                               Page::kChinese},
                      // Desk above and below a band as dark as it: the band is the page's own.
                      HandCase{"letterhead", Hand(12, 1, 0, 0, 0.05, 50), Page::kLetterhead}),
    [](const ::testing::TestParamInfo<HandCase>& hand) { return std::string(hand.param.name); });

// A page that is already a page, and scans where no page is to be found, come back as they were,
// byte for byte, with no error.
TEST(CleanScan, LeavesWhatItCannotImproveUnchanged) {
  const clean::Raster page = test::RasterOf(test::TextPage());
  clean::Raster blank = clean::Raster::Blank(300, 200, 24, 200);
  clean::Raster desk = test::RasterOf(HandPass(test::TextPage(), Hand(1, 0, 0, 0, 0, 200), nullptr));
  // Only desk: the middle of a pass far beyond the page's corner.
  desk.bytes.resize(std::size_t{desk.stride} * 100);
  desk.height = 100;
  clean::Raster noise = clean::Raster::Blank(200, 200, 8, 0);
  std::uint32_t state = 7;
  for (auto& byte : noise.bytes) byte = static_cast<std::uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
  clean::Raster broken = page;
  broken.stride = 10; // shorter than a row
  // A letterhead: a band of colour across the top of the page, printed on it, as dark as a desk;
  // and the same band down the page's left edge.
  const auto banded = [&](bool across) {
    clean::Raster marked = page;
    const std::uint32_t channels = static_cast<std::uint32_t>(marked.Channels());
    for (std::uint32_t y = 0; y < marked.height; ++y)
      for (std::uint32_t x = 0; x < marked.width; ++x)
        if (across ? y < marked.height / 12 : x < marked.width / 12) {
          std::uint8_t* pixel = marked.Row(y) + x * channels;
          pixel[0] = 120, pixel[1] = 30, pixel[2] = 140; // purple, in the raster's channel order
        }
    return marked;
  };
  // A picture that is no page on a desk: a dark ground of colour with a small white disc on it.
  clean::Raster disc = clean::Raster::Blank(96, 80, 24, 0);
  for (std::uint32_t y = 0; y < disc.height; ++y)
    for (std::uint32_t x = 0; x < disc.width; ++x) {
      std::uint8_t* pixel = disc.Row(y) + x * 3;
      const bool inDisc = (x - 68.0) * (x - 68.0) + (y - 56.0) * (y - 56.0) < 13.0 * 13.0;
      pixel[0] = inDisc ? 255 : static_cast<std::uint8_t>(60 + 2 * y);
      pixel[1] = inDisc ? 255 : 40;
      pixel[2] = inDisc ? 255 : static_cast<std::uint8_t>(220 - 2 * y);
    }
  // Ramps of colour that wrap round: dark cells of many colours beside bright ones, no desk.
  clean::Raster ramps = clean::Raster::Blank(50, 70, 24, 0);
  for (std::uint32_t y = 0; y < ramps.height; ++y)
    for (std::uint32_t x = 0; x < ramps.width * 3; ++x)
      ramps.Row(y)[x] = static_cast<std::uint8_t>(x * 5 + y * 3);
  const struct {
    const char* name;
    clean::Raster raster;
  } cases[] = {{"page", page},
               {"ramps of colour", ramps},
               {"grey page", test::RasterOf(test::TextPage(), false)},
               {"blank", blank},
               {"desk", desk},
               {"noise", noise},
               {"broken", broken},
               {"band across the top", banded(true)},
               {"band down the side", banded(false)},
               {"a small bright shape", disc},
               {"empty", clean::Raster{}}};
  for (const auto& c : cases) {
    const clean::CleanResult cleaned = CleanScan(c.raster);
    EXPECT_FALSE(cleaned.changed) << c.name;
    EXPECT_EQ(cleaned.page.bytes, c.raster.bytes) << c.name;
    EXPECT_EQ(cleaned.page.width, c.raster.width) << c.name;
    EXPECT_EQ(cleaned.page.height, c.raster.height) << c.name;
  }
}

// Grey scans are cleaned as colour ones are, and stay grey.
TEST(CleanScan, CleansGreyScans) {
  HandTruth truth;
  const scansim::ScanPicture scan = HandPass(test::TextPage(), Hand(9, -2, 0, 0, 0.05, 40), &truth);
  const clean::CleanResult cleaned = CleanScan(test::RasterOf(scan, false));
  ASSERT_TRUE(cleaned.changed);
  EXPECT_EQ(cleaned.page.bitsPerPixel, 8);
  const test::Fit fit = test::Compare(cleaned, truth, scan);
  EXPECT_GE(fit.areaOverlap, 0.98);
  EXPECT_LE(fit.worstTurn, 0.1);
}

// The page picture goes to cleaning and back row for row, resolution kept; a page that needs no
// cleaning comes back as the very same pixels.
TEST(CleanPicture, TakesAndGivesPagePictures) {
  for (const bool colour : {true, false}) {
    const clean::Raster raster = test::RasterOf(test::TextPage(), colour);
    page::PagePicture picture = clean::PictureOf(raster, page::PagePicture{});
    picture.SetDotsPerMetre(7874, 7874);
    ASSERT_FALSE(picture.Empty());
    EXPECT_EQ(clean::RasterOf(picture).bytes, raster.bytes);
    EXPECT_TRUE(clean::CleanPicture(picture).SharesPixelsWith(picture));
    const clean::Raster scan = test::RasterOf(HandPass(test::TextPage(), Hand(3, 1, 0, 0, 0, 30), nullptr), colour);
    const page::PagePicture cleaned = clean::CleanPicture(clean::PictureOf(scan, picture));
    EXPECT_NEAR(cleaned.Width(), test::TextPage().width, 3);
    EXPECT_EQ(cleaned.BitsPerPixel(), colour ? 24 : 8);
    EXPECT_EQ(cleaned.DotsPerInch(), 200);
  }
}

} // namespace
} // namespace tessavo
