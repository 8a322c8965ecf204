// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "clean/Raster.h"

#include <string>
#include <utility>
#include <vector>

namespace tessavo::clean {

// Where a cleaned page came from in its scan. Each scan row is a sensor line laid over the
// page: scan pixel (x, y) shows page point (u[y] + (x - column) cos a[y], v[y] + (x - column)
// sin a[y]), a page of `width` by `height` pixels.
struct PageGeometry {
  double column = 0; // the sensor column the rows' positions are given at
  std::vector<double> u, v, angle;
  double width = 0;
  double height = 0;

  // The page point scan pixel (x, y) shows.
  std::pair<double, double> PageAt(double x, double y) const;
  // The scan pixel that shows page point (u, v).
  std::pair<double, double> ScanAt(double u, double v) const;
  // The same, searching from scan row `row` (near the answer; -1 for none), which becomes the
  // answer's row: for many points close to each other.
  std::pair<double, double> ScanAt(double u, double v, double& row) const;
  bool OnPage(double x, double y) const;
};

// What cleaning found and did.
struct CleanResult {
  Raster page;               // the cleaned page; the scan itself when nothing was changed
  bool found = false;        // a page was found against a desk
  bool changed = false;      // page differs from the scan
  double angleDegrees = 0;   // the scan's tilt at the middle of the page
  int evenedLines = 0;       // text lines whose spacing was evened out
  PageGeometry geometry;     // where the page lies in the scan (when found)
};

// Cleans a hand scan: finds the page against the desk and keeps only it, straightens it (tilt,
// the shear and bow of a drifting pass) and evens out the hand's speed where text lines show
// it. A scan with no desk around a page, or where no page is to be found, comes back unchanged,
// pixel for pixel. An invalid raster comes back unchanged too.
CleanResult CleanScan(const Raster& scan);

} // namespace tessavo::clean
