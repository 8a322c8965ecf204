// SPDX-License-Identifier: GPL-3.0-or-later
#include "clean/PassJoiner.h"

#include "clean/internal/Index.h"
#include "clean/internal/Pictures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

namespace tessavo::clean {

namespace {

using internal::Index;
using internal::Offset;
using internal::Table;

// A grey picture of floats, for the overlap search.
struct Plane {
  int width = 0;
  int height = 0;
  Table<float> values;
  float At(int x, int y) const { return values[Offset(y, width, x)]; }
};

Plane PlaneOf(const Table<std::uint8_t>& grey, int width, int height) {
  Plane plane{width, height, Table<float>(grey.begin(), grey.end())};
  return plane;
}

// Each block of factor by factor pixels averaged into one.
Plane Reduce(const Plane& plane, int factor) {
  if (factor <= 1) return plane;
  Plane out{plane.width / factor, plane.height / factor, {}};
  out.values.assign(Offset(out.height, out.width, 0), 0);
  for (int y = 0; y < out.height * factor; ++y)
    for (int x = 0; x < out.width * factor; ++x)
      out.values[Offset(y / factor, out.width, x / factor)] += plane.At(x, y);
  const float scale = 1.0f / static_cast<float>(factor * factor);
  for (float& value : out.values) value *= scale;
  return out;
}

struct Match {
  double score = -2;
  int dx = 0;
  int dy = 0;
  long count = 0;
};

// How well `right` placed with its (0, 0) at (dx, dy) of `left` agrees with it, over their
// overlap limited to left rows [rowFrom, rowTo): normalised cross-correlation, and the pixels
// compared (every `step`th in both directions).
Match Correlate(const Plane& left, const Plane& right, int dx, int dy, int step, int rowFrom,
                int rowTo) {
  Match match{-2, dx, dy, 0};
  const int x0 = std::max(0, dx), x1 = std::min(left.width, dx + right.width);
  const int y0 = std::max({0, dy, rowFrom}), y1 = std::min({left.height, dy + right.height, rowTo});
  if (x1 - x0 < 2 || y1 - y0 < 2) return match;
  double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  double n = 0;
  for (int y = y0; y < y1; y += step) {
    const float* a = left.values.data() + Offset(y, left.width, 0);
    const float* b = right.values.data() + Offset(y - dy, right.width, 0) - dx;
    for (int x = x0; x < x1; x += step) {
      const double va = a[x], vb = b[x];
      sa += va;
      sb += vb;
      saa += va * va;
      sbb += vb * vb;
      sab += va * vb;
      ++n;
    }
  }
  const double varA = saa - sa * sa / n, varB = sbb - sb * sb / n;
  // Blank paper matches anything: an overlap with no ink in it tells nothing.
  if (varA < n * 16.0 || varB < n * 16.0) return match;
  match.score = (sab - sa * sb / n) / std::sqrt(varA * varB);
  match.count = static_cast<long>(n);
  return match;
}

Match Search(const Plane& left, const Plane& right, int dxFrom, int dxTo, int dyFrom, int dyTo,
             int step, int rowFrom, int rowTo, int leastOverlap) {
  Match best;
  for (int dy = dyFrom; dy <= dyTo; ++dy)
    for (int dx = dxFrom; dx <= dxTo; ++dx) {
      if (std::min(left.width, dx + right.width) - std::max(0, dx) < leastOverlap) continue;
      const Match match = Correlate(left, right, dx, dy, step, rowFrom, rowTo);
      if (match.score > best.score) best = match;
    }
  return best;
}

// Where the right pass lies on the left one, coarse to fine; the right pass starts within the
// left one and reaches beyond it.
Match Locate(const Plane& left, const Plane& right) {
  const int coarse = std::max(1, std::max(left.width, right.width) / 60);
  const Plane l = Reduce(left, coarse), r = Reduce(right, coarse);
  const int leastOverlap = std::max(3, std::min(l.width, r.width) / 25);
  const int reach = std::max(2, std::max(l.height, r.height) / 6);
  Match best = Search(l, r, 1, l.width - leastOverlap, -reach, reach, 1, 0, l.height, leastOverlap);
  if (best.count == 0) return best;
  int factor = coarse;
  while (factor > 1) {
    const int next = factor > 4 ? 4 : 1;
    const Plane fl = next == 1 ? left : Reduce(left, next);
    const Plane fr = next == 1 ? right : Reduce(right, next);
    const int scale = factor / next;
    const int cx = best.dx * factor / next, cy = best.dy * factor / next;
    const int step = next == 1 ? 2 : 1;
    // The middle third of the overlap: the passes' speeds part them towards its ends.
    const int y0 = std::max(0, cy), y1 = std::min(fl.height, cy + fr.height);
    const int around = scale / 2 + 1;
    best = Search(fl, fr, cx - around, cx + around, cy - around, cy + around, step,
                  y0 + (y1 - y0) / 3, y1 - (y1 - y0) / 3, leastOverlap * coarse / next);
    if (best.count == 0) return best;
    factor = next;
  }
  return best;
}

// The fraction of a pixel by which the best of three neighbouring scores lies off the middle.
double Vertex(double before, double at, double after) {
  const double curve = before - 2 * at + after;
  if (curve >= 0) return 0;
  return std::clamp(0.5 * (before - after) / curve, -0.5, 0.5);
}

struct Placement {
  Table<JoinKnot> knots; // down the overlap, in left rows
  double score = -2;
};

// A straight line through the points (least squares); a level one through a single point.
std::pair<double, double> LineThrough(const Table<std::pair<double, double>>& points) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const auto n = static_cast<double>(points.size());
  for (const auto& [x, y] : points) {
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double spread = n * sxx - sx * sx;
  if (points.size() < 2 || spread <= 0) return {0, n > 0 ? sy / n : 0};
  const double slope = (n * sxy - sx * sy) / spread;
  return {slope, (sy - slope * sx) / n};
}

std::optional<Placement> Place(const Plane& left, const Plane& right, const Match& best) {
  if (best.count == 0 || best.score < 0.5) return std::nullopt;
  Placement placement;
  placement.score = best.score;
  const int leastOverlap = std::max(3, std::min(left.width, right.width) / 25);
  // Each pass keeps the hand's own average speed, so the right one may be a little longer or
  // shorter than the left: offsets are found block by block down the overlap. Across, they lie
  // on a line, which is the turn between the passes.
  const int y0 = std::max(0, best.dy), y1 = std::min(left.height, best.dy + right.height);
  // Where the upper and lower thirds lie, coarsely and far either way: a line through them and
  // the middle says where to look for each block.
  Table<std::pair<double, double>> guide{{(y0 + y1) / 2.0, static_cast<double>(best.dy)}};
  {
    const int factor = 4;
    const Plane l = Reduce(left, factor), r = Reduce(right, factor);
    const int reach = std::max(3, (y1 - y0) / factor / 12);
    const int third = (y1 - y0) / 3 / factor;
    for (const int from : {y0 / factor, (y1 / factor) - third}) {
      const Match match = Search(l, r, best.dx / factor - 2, best.dx / factor + 2, best.dy / factor - reach,
                                 best.dy / factor + reach, 1, from, from + third, leastOverlap / factor);
      if (match.count > 0 && match.score >= 0.5)
        guide.emplace_back((from + third / 2.0) * factor, static_cast<double>(match.dy * factor));
    }
  }
  const auto [guideSlope, guideBase] = LineThrough(guide);
  const int blocks = std::clamp((y1 - y0) / 80, 1, 24);
  Table<std::pair<double, double>> across, down;
  for (int k = 0; k < blocks; ++k) {
    const int from = y0 + (y1 - y0) * k / blocks, to = y0 + (y1 - y0) * (k + 1) / blocks;
    const int expected = static_cast<int>(std::lround(guideBase + guideSlope * (from + to) / 2.0));
    const Match match = Search(left, right, best.dx - 2, best.dx + 2, expected - 8, expected + 8, 2,
                               from, to, leastOverlap);
    if (match.count == 0 || match.score < 0.5) continue;
    const auto at = [&](int dx, int dy) { return Correlate(left, right, dx, dy, 1, from, to).score; };
    const double fx = Vertex(at(match.dx - 1, match.dy), match.score, at(match.dx + 1, match.dy));
    const double fy = Vertex(at(match.dx, match.dy - 1), match.score, at(match.dx, match.dy + 1));
    const double centre = (from + to) / 2.0;
    across.emplace_back(centre, match.dx + fx);
    down.emplace_back(centre, match.dy + fy);
  }
  // Two passes over one page agree down the whole overlap; text that merely looks alike in a
  // place does not.
  if (blocks >= 3 && 2 * static_cast<int>(down.size()) < blocks) return std::nullopt;
  if (down.empty()) {
    placement.knots.push_back({(y0 + y1) / 2.0, static_cast<double>(best.dx), static_cast<double>(best.dy)});
    return placement;
  }
  // Cleaning has evened each pass's speed, so down the page too the passes differ by no more
  // than a scale: the offsets are fitted by lines, which keeps one block's error from the seam.
  const auto [slope, base] = LineThrough(across);
  const auto [stretch, shift] = LineThrough(down);
  for (const double y : {down.front().first, down.back().first}) {
    if (!placement.knots.empty() && y <= placement.knots.back().y) break;
    placement.knots.push_back({y, base + slope * y, shift + stretch * y});
  }
  return placement;
}

} // namespace

std::pair<double, double> JoinResult::SecondAt(double x, double y) const {
  if (knots.empty()) return {x, y};
  double dx = knots.front().dx, dy = knots.front().dy;
  // Beyond the first and last knots the passes go on drifting apart as they did between them.
  const double slopeX = knots.size() < 2 ? 0 : (knots.back().dx - knots.front().dx) / (knots.back().y - knots.front().y);
  const double slopeY = knots.size() < 2 ? 0 : (knots.back().dy - knots.front().dy) / (knots.back().y - knots.front().y);
  if (y >= knots.back().y) {
    dx = knots.back().dx + slopeX * (y - knots.back().y);
    dy = knots.back().dy + slopeY * (y - knots.back().y);
  } else if (y <= knots.front().y) {
    dx += slopeX * (y - knots.front().y);
    dy += slopeY * (y - knots.front().y);
  } else {
    std::size_t k = 1;
    while (knots[k].y < y) ++k;
    const double t = (y - knots[k - 1].y) / (knots[k].y - knots[k - 1].y);
    dx = knots[k - 1].dx + (knots[k].dx - knots[k - 1].dx) * t;
    dy = knots[k - 1].dy + (knots[k].dy - knots[k - 1].dy) * t;
  }
  return {x - dx, y - dy};
}

JoinResult JoinPasses(const Raster& first, const Raster& second) {
  JoinResult result;
  if (!first.Valid() || !second.Valid()) {
    result.refusal = JoinRefusal::Unusable;
    result.error = "a scan to join is empty or damaged";
    return result;
  }
  if (first.bitsPerPixel != second.bitsPerPixel) {
    result.refusal = JoinRefusal::Depths;
    result.error = "one scan is in colour and the other in grey";
    return result;
  }
  const Plane a = PlaneOf(internal::Grey(first), static_cast<int>(first.width), static_cast<int>(first.height));
  const Plane b = PlaneOf(internal::Grey(second), static_cast<int>(second.width), static_cast<int>(second.height));
  // Either pass may lie on the left: the better of the two ways round is taken.
  const Match onRight = Locate(a, b), onLeft = Locate(b, a);
  const bool swapped = onLeft.count > 0 && (onRight.count == 0 || onLeft.score > onRight.score);
  const std::optional<Placement> placement = swapped ? Place(b, a, onLeft) : Place(a, b, onRight);
  if (!placement) {
    result.refusal = JoinRefusal::NoOverlap;
    result.error = "the two scans do not overlap";
    return result;
  }
  const Raster& left = swapped ? second : first;
  const Raster& right = swapped ? first : second;
  const Plane& leftPlane = swapped ? b : a;
  const Plane& rightPlane = swapped ? a : b;
  JoinResult mapping;
  mapping.knots.assign(placement->knots.begin(), placement->knots.end());
  const auto toRight = [&](double x, double y) { return mapping.SecondAt(x, y); };
  const JoinKnot& top = placement->knots.front();
  const JoinKnot& bottom = placement->knots.back();
  const double minX = std::min({0.0, top.dx, bottom.dx});
  const double maxX = std::max({static_cast<double>(left.width), top.dx + right.width, bottom.dx + right.width});
  const double minY = std::min(0.0, top.dy);
  const double maxY = std::max(static_cast<double>(left.height), bottom.dy + right.height);
  const int ox = static_cast<int>(std::floor(minX)), oy = static_cast<int>(std::floor(minY));
  const auto width = static_cast<std::uint32_t>(std::ceil(maxX) - ox);
  const auto height = static_cast<std::uint32_t>(std::ceil(maxY) - oy);
  const auto inRight = [&](double x, double y) {
    return x >= 0 && y >= 0 && x <= right.width - 1.0 && y <= right.height - 1.0;
  };

  // The seam: down the overlap's middle part, through the paper where both passes are light and
  // agree, moving at most one column a row.
  const double offsetX = std::max(top.dx, bottom.dx);
  const int overlapFrom = std::max(0, static_cast<int>(std::ceil(offsetX)));
  const int overlapTo = std::min(static_cast<int>(left.width), static_cast<int>(std::min(top.dx, bottom.dx) + right.width));
  const int band = overlapTo - overlapFrom;
  const int seamFrom = overlapFrom + band / 10, seamTo = std::max(seamFrom + 1, overlapTo - band / 10);
  const int columns = seamTo - seamFrom;
  Table<int> seam(height, (seamFrom + seamTo) / 2 - ox);
  {
    const double inf = std::numeric_limits<double>::infinity();
    Table<double> total(Offset(height, columns, 0), inf);
    Table<double> cost(columns);
    for (std::uint32_t row = 0; row < height; ++row) {
      const int y = static_cast<int>(row) + oy;
      for (int k = 0; k < columns; ++k) {
        const int x = seamFrom + k;
        const auto [rx, ry] = toRight(x, y);
        const bool both = y >= 0 && y < static_cast<int>(left.height) && inRight(rx, ry);
        if (!both) {
          cost[k] = 0;
          continue;
        }
        const double l = leftPlane.At(x, y);
        const double r = rightPlane.At(std::min(static_cast<int>(rx + 0.5), rightPlane.width - 1),
                                       std::min(static_cast<int>(ry + 0.5), rightPlane.height - 1));
        cost[k] = (255 - l) + (255 - r) + 2 * std::abs(l - r);
      }
      double* now = total.data() + Offset(row, columns, 0);
      const double* before = row == 0 ? nullptr : now - columns;
      for (int k = 0; k < columns; ++k) {
        double least = 0;
        if (before) {
          least = before[k];
          if (k > 0) least = std::min(least, before[k - 1]);
          if (k + 1 < columns) least = std::min(least, before[k + 1]);
        }
        now[k] = cost[k] + least;
      }
    }
    const double* lastRow = total.data() + Offset(height - 1, columns, 0);
    int k = static_cast<int>(std::min_element(lastRow, lastRow + columns) - lastRow);
    for (std::uint32_t row = height; row-- > 0;) {
      seam[row] = seamFrom + k - ox;
      if (row == 0) break;
      const double* above = total.data() + Offset(row - 1, columns, 0);
      int best = k;
      if (k > 0 && above[k - 1] < above[best]) best = k - 1;
      if (k + 1 < columns && above[k + 1] < above[best]) best = k + 1;
      k = best;
    }
  }

  Raster page = Raster::Blank(width, height, left.bitsPerPixel, left.dotsPerInch);
  const int channels = left.Channels();
  for (std::uint32_t row = 0; row < height; ++row) {
    std::uint8_t* out = page.Row(row);
    const int y = static_cast<int>(row) + oy;
    const bool leftRow = y >= 0 && y < static_cast<int>(left.height);
    for (std::uint32_t column = 0; column < width; ++column) {
      const int x = static_cast<int>(column) + ox;
      const bool inLeft = leftRow && x >= 0 && x < static_cast<int>(left.width);
      const auto [rx, ry] = toRight(x, y);
      const bool fromRight = inRight(rx, ry) && (!inLeft || static_cast<int>(column) >= seam[row]);
      if (fromRight) {
        for (int ch = 0; ch < channels; ++ch)
          out[Offset(column, channels, ch)] = static_cast<std::uint8_t>(
              std::clamp(std::lround(internal::Sample(right, rx, ry, ch)), 0L, 255L));
      } else if (inLeft) {
        const std::uint8_t* from = left.Row(static_cast<std::uint32_t>(y)) + Offset(x, channels, 0);
        std::copy(from, from + channels, out + Offset(column, channels, 0));
      }
    }
  }
  result.joined = true;
  result.page = std::move(page);
  result.secondOnLeft = swapped;
  result.knots = std::move(mapping.knots);
  const JoinKnot middle = result.knots[result.knots.size() / 2];
  result.offsetX = middle.dx;
  result.offsetY = middle.dy;
  result.angleDegrees = result.knots.size() < 2 ? 0 : -std::atan((bottom.dx - top.dx) / (bottom.y - top.y)) * 180.0 / std::numbers::pi;
  result.leftX = -ox;
  result.leftY = -oy;
  result.seam = std::move(seam);
  return result;
}

bool PassesOverlap(const Raster& first, const Raster& second) {
  if (!first.Valid() || !second.Valid() || first.bitsPerPixel != second.bitsPerPixel) return false;
  const Plane a = PlaneOf(internal::Grey(first), static_cast<int>(first.width), static_cast<int>(first.height));
  const Plane b = PlaneOf(internal::Grey(second), static_cast<int>(second.width), static_cast<int>(second.height));
  // The score Place asks of the overlap before it looks block by block.
  const auto found = [](const Match& match) { return match.count > 0 && match.score >= 0.5; };
  return found(Locate(a, b)) || found(Locate(b, a));
}

} // namespace tessavo::clean
