// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clean/Raster.h"

#include <string>
#include <utility>
#include <vector>

namespace tessavo::clean {

// Where the right pass lies on the left one at a left row: its pixel (x - dx, y - dy) shows
// what the left's (x, y) shows.
struct JoinKnot {
  double y = 0;
  double dx = 0;
  double dy = 0;
};

// Why two passes were not joined.
enum class JoinRefusal {
  None,
  Unusable,   // a raster is empty or damaged
  Depths,     // one is in colour, the other in grey
  NoOverlap,  // no overlap with ink in it that both passes agree on
};

// What joining two passes found and made.
struct JoinResult {
  bool joined = false;
  JoinRefusal refusal = JoinRefusal::None;
  std::string error;       // why the passes were not joined
  Raster page;             // the joined page (empty unless joined)
  bool secondOnLeft = false; // the second pass lies left of the first
  // Where the right pass's pixel (0, 0) lies in the left pass at the overlap's middle, and its
  // turn against the left (degrees, clockwise).
  double offsetX = 0;
  double offsetY = 0;
  double angleDegrees = 0;
  // The right pass's place down the overlap (the passes' speeds differ a little).
  std::vector<JoinKnot> knots;
  // The join's placement of the left pass in the page: page = left + (leftX, leftY).
  int leftX = 0;
  int leftY = 0;
  std::vector<int> seam;   // for each page row, the first column taken from the right pass

  // The right pass's pixel that shows what the left pass's pixel (x, y) shows.
  std::pair<double, double> SecondAt(double x, double y) const;
};

// Joins two overlapping passes over one wide page (each already cleaned, either side of the
// other; the second need not be on the right): finds their overlap, offset and turn, and cuts
// between them along a seam through the paper between letters. Passes that do not overlap, or
// whose overlap cannot be told, are refused with `error` set and nothing made. Both must be
// valid rasters of the same depth.
JoinResult JoinPasses(const Raster& first, const Raster& second);

// Whether JoinPasses would find an overlap between the two passes, by its overlap search alone
// (about a fifth of a join's time on A4): enough to offer a join, which may still
// refuse passes that agree in one place only. False for rasters JoinPasses refuses outright.
bool PassesOverlap(const Raster& first, const Raster& second);

} // namespace tessavo::clean
