// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/PassJoiner.h"
#include "clean/ScanCleaner.h"

#include "tests/clean/HandPages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace tessavo {
namespace {

using scansim::HandOptions;
using scansim::HandTruth;

struct Pass {
  HandTruth truth;
  scansim::ScanPicture scan;
  clean::CleanResult cleaned;
};

Pass Scan(const HandOptions& hand) {
  Pass pass;
  pass.scan = scansim::HandPass(test::TextPage(true), hand, &pass.truth);
  pass.cleaned = clean::CleanScan(test::RasterOf(pass.scan));
  return pass;
}

// The page point a pixel of a cleaned pass shows.
std::pair<double, double> PagePoint(const Pass& pass, double x, double y) {
  const auto [sx, sy] = pass.cleaned.geometry.ScanAt(x, y);
  return pass.truth.PageAt(sx, sy);
}

HandOptions FirstPass(double angle, double speed, double coverTo) {
  HandOptions hand;
  hand.seed = 11;
  hand.angleDegrees = angle;
  hand.speedVariation = speed;
  hand.deskBefore = hand.deskAfter = hand.deskBeside = 40;
  hand.coverTo = coverTo;
  return hand;
}

// Two passes over a wide page: joined where both show the same page point, to a pixel, along a
// seam through the paper between the letters; in either order.
TEST(JoinPasses, JoinsTwoOverlappingPassesAtTheTruePlace) {
  const struct {
    const char* name;
    HandOptions first;
    double overlap;
    bool swap;
  } cases[] = {{"straight", FirstPass(0, 0, 0.6), 0.2, false},
               {"tilted both ways", FirstPass(1.5, 0, 0.6), 0.2, false},
               {"uneven and swapped", FirstPass(-1, 0.08, 0.55), 0.15, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pass left = Scan(c.first);
    const Pass right = Scan(scansim::SecondPass(c.first, c.overlap));
    ASSERT_TRUE(left.cleaned.found && right.cleaned.found);
    const clean::JoinResult joined = c.swap ? clean::JoinPasses(right.cleaned.page, left.cleaned.page)
                                            : clean::JoinPasses(left.cleaned.page, right.cleaned.page);
    ASSERT_TRUE(joined.joined) << joined.error;
    EXPECT_EQ(joined.refusal, clean::JoinRefusal::None);
    EXPECT_EQ(joined.secondOnLeft, c.swap);
    // The overlap search alone, which offers a join, finds it too, in either order.
    EXPECT_TRUE(clean::PassesOverlap(left.cleaned.page, right.cleaned.page));
    EXPECT_TRUE(clean::PassesOverlap(right.cleaned.page, left.cleaned.page));
    // Along the seam, both passes must show the same page point, over the rows of the text
    // (the blank margins show nothing to join by, nor anything a seam could cut).
    const std::vector<double> lines = test::InkLineCentres(joined.page);
    ASSERT_EQ(lines.size(), 14u);
    const double pitch = (lines.back() - lines.front()) / 13;
    double worst = 0;
    int ink = 0, rows = 0, far = 0;
    for (auto y = static_cast<std::uint32_t>(lines.front() - pitch / 2); y < lines.back() + pitch / 2; ++y) {
      const double lx = joined.seam[y] - joined.leftX, ly = static_cast<double>(y) - joined.leftY;
      const auto [rx, ry] = joined.SecondAt(lx, ly);
      if (ly < 0 || ly >= left.cleaned.page.height || ry < 0 || ry >= right.cleaned.page.height)
        continue;
      const auto [lu, lv] = PagePoint(left, lx, ly);
      const auto [ru, rv] = PagePoint(right, rx, ry);
      const double off = std::hypot(lu - ru, lv - rv);
      worst = std::max(worst, off);
      far += off > 1;
      const std::uint8_t* p = joined.page.Row(y) + joined.seam[y] * 3;
      ink += (p[0] + p[1] + p[2]) / 3 < 128;
      ++rows;
    }
    EXPECT_GT(rows, static_cast<int>(pitch * 13));
    // Within a pixel all along but for a few rows at the top of the first line, where the two
    // cleaned passes' own evening of the hand's speed differs by a little more.
    EXPECT_LE(far, rows / 100);
    EXPECT_LE(worst, 1.5);
    EXPECT_LE(ink, rows / 100) << "the seam cuts through letters";
    // The joined page is as wide as the page, within the rows the cleaning may trim.
    EXPECT_NEAR(joined.page.width, test::TextPage(true).width, 6);
  }
}

TEST(JoinPasses, RefusesScansThatDoNotOverlap) {
  HandOptions first = FirstPass(0, 0, 0.45);
  HandOptions second = first;
  second.coverFrom = 0.55;
  second.coverTo = 1;
  const Pass left = Scan(first);
  const Pass right = Scan(second);
  const clean::Raster blank = clean::Raster::Blank(200, 300, 24, 200);
  const struct {
    const char* name;
    const clean::Raster& a;
    const clean::Raster& b;
    const char* says;
    clean::JoinRefusal refusal;
  } cases[] = {{"apart", left.cleaned.page, right.cleaned.page, "do not overlap", clean::JoinRefusal::NoOverlap},
               {"blank", blank, blank, "do not overlap", clean::JoinRefusal::NoOverlap},
               {"grey and colour", left.cleaned.page, test::RasterOf(right.scan, false), "colour",
                clean::JoinRefusal::Depths},
               {"empty", left.cleaned.page, clean::Raster{}, "empty or damaged", clean::JoinRefusal::Unusable}};
  for (const auto& c : cases) {
    const clean::JoinResult joined = clean::JoinPasses(c.a, c.b);
    EXPECT_FALSE(joined.joined) << c.name;
    EXPECT_EQ(joined.refusal, c.refusal) << c.name;
    EXPECT_NE(joined.error.find(c.says), std::string::npos) << c.name << ": " << joined.error;
    EXPECT_TRUE(joined.page.bytes.empty()) << c.name;
    // Nor would a join be offered for them.
    EXPECT_FALSE(clean::PassesOverlap(c.a, c.b)) << c.name;
  }
}

} // namespace
} // namespace tessavo
