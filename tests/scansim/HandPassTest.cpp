// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/HandPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tessavo::scansim {
namespace {

// A page of a smooth colour ramp, so that every page point has a value of its own.
ScanPicture Ramp(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> bgr(std::size_t{width} * height * 3);
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = bgr.data() + (std::size_t{y} * width + x) * 3;
      p[0] = 200;
      p[1] = static_cast<std::uint8_t>(150 + 100 * x / width);
      p[2] = static_cast<std::uint8_t>(150 + 100 * y / height);
    }
  return ScanPicture::FromColour("ramp", width, height, std::move(bgr));
}

struct HandCase {
  const char* name;
  HandOptions hand;
};

void PrintTo(const HandCase& c, std::ostream* out) { *out << c.name; }

class HandPassCases : public ::testing::TestWithParam<HandCase> {};

// Every scan pixel the truth puts on the page shows the page there; every other one shows desk,
// darker than the paper.
TEST_P(HandPassCases, TruthSaysWhereThePageLies) {
  const ScanPicture page = Ramp(300, 400);
  const HandOptions& hand = GetParam().hand;
  HandTruth truth;
  const ScanPicture scan = HandPass(page, hand, &truth);
  ASSERT_EQ(truth.rows.size(), scan.height);
  ASSERT_EQ(truth.sensorWidth, scan.width);
  long onPage = 0, desk = 0;
  for (std::uint32_t y = 0; y < scan.height; y += 3)
    for (std::uint32_t x = 0; x < scan.width; x += 3) {
      const auto [u, v] = truth.PageAt(x, y);
      const std::uint8_t* got = scan.colour.data() + (std::size_t{y} * scan.width + x) * 3;
      if (u >= 1 && v >= 1 && u <= page.width - 2 && v <= page.height - 2) {
        ++onPage;
        const double red = 150 + 100 * v / page.height, green = 150 + 100 * u / page.width;
        ASSERT_NEAR(got[2], red, 2.5) << "at " << x << "," << y;
        ASSERT_NEAR(got[1], green, 2.5) << "at " << x << "," << y;
      } else if (!truth.OnPage(x, y) && (u < -1.5 || v < -1.5 || u > page.width + 0.5 ||
                                          v > page.height + 0.5)) {
        ++desk;
        ASSERT_LT(ScanPicture::GreyOf(got[2], got[1], got[0]), 140) << "at " << x << "," << y;
      }
    }
  EXPECT_GT(onPage, 1000);
  if (hand.deskBefore > 0) {
    EXPECT_GT(desk, 100);
  }
  // The hand covers the page's length once, however unevenly.
  const double length = page.height + hand.deskBefore + hand.deskAfter;
  EXPECT_NEAR(scan.height, length, length * (hand.speedVariation + 0.01));
}

HandOptions Hand(double angle, double drift, double curve, double speed, std::uint32_t desk,
                 double from = 0, double to = 1) {
  HandOptions hand;
  hand.angleDegrees = angle;
  hand.driftDegrees = drift;
  hand.curveDegrees = curve;
  hand.speedVariation = speed;
  hand.deskBefore = hand.deskAfter = hand.deskBeside = desk;
  hand.coverFrom = from;
  hand.coverTo = to;
  return hand;
}

INSTANTIATE_TEST_SUITE_P(
    Hands, HandPassCases,
    ::testing::Values(HandCase{"perfect", Hand(0, 0, 0, 0, 0)},
                      HandCase{"desk", Hand(0, 0, 0, 0, 20)},
                      HandCase{"tilt_drift_curve", Hand(3, -2, 1, 0, 20)},
                      HandCase{"uneven_speed", Hand(0, 0, 0, 0.15, 20)},
                      HandCase{"left_part", Hand(1, 0, 0, 0.1, 20, 0, 0.6)},
                      HandCase{"right_part", Hand(-1, 0, 0, 0.1, 20, 0.4, 1)}),
    [](const ::testing::TestParamInfo<HandCase>& c) { return std::string(c.param.name); });

TEST(HandPass, PerfectPassIsThePage) {
  const ScanPicture page = Ramp(64, 48);
  const ScanPicture scan = HandPass(page, HandOptions{}, nullptr);
  EXPECT_EQ(scan.width, page.width);
  EXPECT_EQ(scan.height, page.height);
  EXPECT_EQ(scan.colour, page.colour);
}

TEST(HandPass, SeedChangesTheDeskAndTheWobbleOnly) {
  const ScanPicture page = Ramp(100, 120);
  HandOptions hand = Hand(0, 0, 0, 0.1, 10);
  const ScanPicture a = HandPass(page, hand, nullptr);
  EXPECT_EQ(HandPass(page, hand, nullptr).colour, a.colour); // the same seed, the same scan
  hand.seed = 2;
  EXPECT_NE(HandPass(page, hand, nullptr).colour, a.colour);
}

TEST(HandPass, SecondPassCoversTheOtherSideWithTheOverlap) {
  HandOptions first = Hand(2, 0, 0, 0, 10, 0, 0.6);
  const HandOptions second = SecondPass(first, 0.2);
  EXPECT_DOUBLE_EQ(second.coverFrom, 0.4);
  EXPECT_DOUBLE_EQ(second.coverTo, 1);
  EXPECT_NE(second.seed, first.seed);
  EXPECT_DOUBLE_EQ(second.angleDegrees, -2);
  first = Hand(0, 0, 0, 0, 10, 0.5, 1);
  EXPECT_DOUBLE_EQ(SecondPass(first, 0.1).coverTo, 0.6);
  EXPECT_DOUBLE_EQ(SecondPass(first, 0.1).coverFrom, 0);
}

TEST(HandPass, OptionsOutOfRangeAreRefused) {
  struct Wrong {
    HandOptions hand;
    const char* says;
  };
  const std::vector<Wrong> wrongs = {
      {Hand(11, 0, 0, 0, 0), "angle"},   {Hand(0, -11, 0, 0, 0), "drift"},
      {Hand(0, 0, 6, 0, 0), "curve"},    {Hand(0, 0, 0, 0.2, 0), "speed"},
      {Hand(0, 0, 0, -0.01, 0), "speed"}, {Hand(0, 0, 0, 0, 0, 0.5, 0.52), "covered"},
      {Hand(NAN, 0, 0, 0, 0), "angle"},  {Hand(0, 0, 0, 0, 200000), "desk"},
  };
  for (const Wrong& wrong : wrongs)
    EXPECT_NE(wrong.hand.Check().find(wrong.says), std::string::npos) << wrong.hand.Check();
  EXPECT_EQ(Hand(10, -10, 5, 0.15, 100, 0, 1).Check(), "");
}

} // namespace
} // namespace tessavo::scansim
