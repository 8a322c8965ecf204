// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scansim/ScanPicture.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessavo::scansim {

// How a hand slides the scanner over a page. All lengths are in the page's pixels; the defaults
// are a perfect pass that covers exactly the page.
struct HandOptions {
  std::uint32_t seed = 1;     // the desk's grain and the phase of the speed's wobble
  double angleDegrees = 0;    // the sensor's tilt against the page's rows at the start
  double driftDegrees = 0;    // how far the tilt has turned by the end of the pass
  double curveDegrees = 0;    // a bow in the path: the tilt swings this far and back
  double speedVariation = 0;  // 0 to 0.15: rows stretched and squeezed by up to this fraction
  std::uint32_t deskBefore = 0; // rows of desk scanned before the page ...
  std::uint32_t deskAfter = 0;  // ... and after it
  std::uint32_t deskBeside = 0; // columns of desk beside the page, where the pass reaches its edge
  double coverFrom = 0;       // the part of the page's width the sensor covers, as fractions
  double coverTo = 1;         //   of it (0 to 1, from the left)

  // Empty when every value is in range, else what is wrong.
  std::string Check() const;
};

// Where the page lies in a simulated pass: for each row of the scan, the sensor line in page
// coordinates. Sensor column x of row y sees page point origin[y] + x * (cos angle, sin angle).
struct HandTruth {
  struct Row {
    double u = 0;     // page column seen by sensor column 0
    double v = 0;     // page row seen by sensor column 0
    double angle = 0; // radians, the sensor's tilt
  };
  std::uint32_t pageWidth = 0;
  std::uint32_t pageHeight = 0;
  std::uint32_t sensorWidth = 0;
  std::vector<Row> rows;

  // The page point (column, row) that scan pixel (x, y) shows.
  std::pair<double, double> PageAt(double x, double y) const;
  bool OnPage(double x, double y) const;
};

// The scan a hand makes of `page`: the sensor's width of columns, as many rows as the pass takes.
// The desk is textured and darker than paper. `truth` (may be null) receives where the page lies.
ScanPicture HandPass(const ScanPicture& page, const HandOptions& options, HandTruth* truth);

// The options of a second pass over the other side of a wide page, overlapping `first` (which
// covers one side from an edge) by `overlap` of the page's width; the same hand otherwise, with a
// seed of its own.
HandOptions SecondPass(const HandOptions& first, double overlap);

} // namespace tessavo::scansim
