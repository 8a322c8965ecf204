// SPDX-License-Identifier: GPL-3.0-or-later
#include "scansim/HandPass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessavo::scansim {

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

std::uint32_t Hash(std::uint32_t seed, std::int32_t a, std::int32_t b) {
  std::uint32_t h = seed * 0x9E3779B9u ^ static_cast<std::uint32_t>(a) * 0x85EBCA6Bu ^
                    static_cast<std::uint32_t>(b) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

double Unit(std::uint32_t h) { return (h >> 8) / static_cast<double>(1u << 24); }

// Smooth noise on a lattice: the desk's grain runs along it, long across and short down.
double ValueNoise(std::uint32_t seed, double x, double y) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
  const double tx = x - fx, ty = y - fy;
  const double a = Unit(Hash(seed, ix, iy)), b = Unit(Hash(seed, ix + 1, iy));
  const double c = Unit(Hash(seed, ix, iy + 1)), d = Unit(Hash(seed, ix + 1, iy + 1));
  const double top = a + (b - a) * tx, bottom = c + (d - c) * tx;
  return top + (bottom - top) * ty;
}

// A wooden desk, in page coordinates so that two passes see the same desk: brown, well darker
// than paper, with grain and fine speckle.
void DeskAt(std::uint32_t seed, double u, double v, double out[3]) {
  const double grain = ValueNoise(seed, u / 48.0, v / 5.0) * 0.7 + ValueNoise(seed + 7, u / 9.0, v / 2.0) * 0.3;
  const double speckle =
      Unit(Hash(seed + 13, static_cast<std::int32_t>(std::floor(u)), static_cast<std::int32_t>(std::floor(v))));
  const double shade = 0.75 + 0.35 * grain + 0.1 * speckle;
  out[0] = 55 * shade;  // blue
  out[1] = 85 * shade;  // green
  out[2] = 120 * shade; // red
}

// Length of [a - 0.5, a + 0.5] that lies in [-0.5, size - 0.5]: how much of a sensor pixel at a
// falls on the page, along one axis.
double Coverage(double a, double size) {
  const double low = std::max(a - 0.5, -0.5), high = std::min(a + 0.5, size - 0.5);
  return std::clamp(high - low, 0.0, 1.0);
}

} // namespace

std::string HandOptions::Check() const {
  auto finite = [](double value) { return std::isfinite(value); };
  if (!finite(angleDegrees) || std::abs(angleDegrees) > 10)
    return "the angle must lie within 10 degrees either way";
  if (!finite(driftDegrees) || std::abs(driftDegrees) > 10)
    return "the drift must lie within 10 degrees either way";
  if (!finite(curveDegrees) || std::abs(curveDegrees) > 5)
    return "the curve must lie within 5 degrees either way";
  if (!finite(speedVariation) || speedVariation < 0 || speedVariation > 0.15)
    return "the speed variation must lie from 0 to 0.15";
  if (!finite(coverFrom) || !finite(coverTo) || coverFrom < 0 || coverTo > 1 ||
      coverTo - coverFrom < 0.05)
    return "the covered part of the width must lie within 0 to 1 and span at least 0.05";
  if (deskBefore > 100000 || deskAfter > 100000 || deskBeside > 100000)
    return "the desk around the page must be at most 100000 pixels";
  return {};
}

std::pair<double, double> HandTruth::PageAt(double x, double y) const {
  if (rows.empty()) return {0, 0};
  const double clamped = std::clamp(y, 0.0, static_cast<double>(rows.size() - 1));
  const auto i = static_cast<std::size_t>(clamped);
  const std::size_t j = std::min(i + 1, rows.size() - 1);
  const double t = clamped - static_cast<double>(i);
  const Row& a = rows[i];
  const Row& b = rows[j];
  const double u = a.u + (b.u - a.u) * t, v = a.v + (b.v - a.v) * t;
  const double angle = a.angle + (b.angle - a.angle) * t;
  return {u + x * std::cos(angle), v + x * std::sin(angle)};
}

bool HandTruth::OnPage(double x, double y) const {
  const auto [u, v] = PageAt(x, y);
  return u >= -0.5 && v >= -0.5 && u <= pageWidth - 0.5 && v <= pageHeight - 0.5;
}

ScanPicture HandPass(const ScanPicture& page, const HandOptions& options, HandTruth* truth) {
  const double pageWidth = page.width, pageHeight = page.height;
  const bool leftEdge = options.coverFrom <= 0, rightEdge = options.coverTo >= 1;
  const double left = options.coverFrom * pageWidth - (leftEdge ? options.deskBeside : 0);
  const double right = options.coverTo * pageWidth + (rightEdge ? options.deskBeside : 0);
  const auto sensor = static_cast<std::uint32_t>(std::max(1.0, std::round(right - left)));
  const double half = sensor / 2.0;
  const double start = -static_cast<double>(options.deskBefore);
  const double end = pageHeight + options.deskAfter;
  const double length = std::max(1.0, end - start);

  // The hand's wobble in speed: one slow swing and a faster one, of a seeded phase and period.
  const double phase1 = 2 * std::numbers::pi * Unit(Hash(options.seed, 1, 0));
  const double phase2 = 2 * std::numbers::pi * Unit(Hash(options.seed, 2, 0));
  const double period1 = length * (0.45 + 0.3 * Unit(Hash(options.seed, 3, 0)));
  const double period2 = period1 * 0.37;

  HandTruth rows;
  rows.pageWidth = page.width;
  rows.pageHeight = page.height;
  rows.sensorWidth = sensor;
  double cu = left + half, cv = start;
  const std::size_t most = static_cast<std::size_t>(length * 2) + 16;
  while (cv < end && rows.rows.size() < most) {
    const double t = std::clamp((cv - start) / length, 0.0, 1.0);
    const double angle = (options.angleDegrees + options.driftDegrees * t +
                          options.curveDegrees * std::sin(std::numbers::pi * t)) *
                         kRadiansPerDegree;
    const double speed =
        1 + options.speedVariation * (0.75 * std::sin(2 * std::numbers::pi * cv / period1 + phase1) +
                                      0.25 * std::sin(2 * std::numbers::pi * cv / period2 + phase2));
    rows.rows.push_back({cu - half * std::cos(angle), cv - half * std::sin(angle), angle});
    // A roller moves square to its sensor.
    cu -= speed * std::sin(angle);
    cv += speed * std::cos(angle);
  }

  const std::uint32_t height = static_cast<std::uint32_t>(rows.rows.size());
  std::vector<std::uint8_t> bgr(static_cast<std::size_t>(sensor) * height * 3);
  const bool colour = !page.colour.empty();
  for (std::uint32_t y = 0; y < height; ++y) {
    const HandTruth::Row& row = rows.rows[y];
    const double du = std::cos(row.angle), dv = std::sin(row.angle);
    std::uint8_t* out = bgr.data() + static_cast<std::size_t>(y) * sensor * 3;
    for (std::uint32_t x = 0; x < sensor; ++x) {
      const double u = row.u + x * du, v = row.v + x * dv;
      double desk[3];
      DeskAt(options.seed, u, v, desk);
      const double cover = Coverage(u, pageWidth) * Coverage(v, pageHeight);
      double value[3] = {desk[0], desk[1], desk[2]};
      if (cover > 0) {
        const double su = std::clamp(u, 0.0, pageWidth - 1), sv = std::clamp(v, 0.0, pageHeight - 1);
        const auto iu = static_cast<std::uint32_t>(su), iv = static_cast<std::uint32_t>(sv);
        const std::uint32_t ju = std::min(iu + 1, page.width - 1), jv = std::min(iv + 1, page.height - 1);
        const double tu = su - iu, tv = sv - iv;
        for (int c = 0; c < 3; ++c) {
          auto at = [&](std::uint32_t pu, std::uint32_t pv) -> double {
            const std::size_t i = static_cast<std::size_t>(pv) * page.width + pu;
            return colour ? page.colour[i * 3 + static_cast<std::size_t>(c)] : page.grey[i];
          };
          const double top = at(iu, iv) + (at(ju, iv) - at(iu, iv)) * tu;
          const double bottom = at(iu, jv) + (at(ju, jv) - at(iu, jv)) * tu;
          const double paper = top + (bottom - top) * tv;
          value[c] = desk[c] + (paper - desk[c]) * cover;
        }
      }
      for (std::uint32_t c = 0; c < 3; ++c)
        out[x * 3 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(value[c]), 0L, 255L));
    }
  }
  if (truth) *truth = std::move(rows);
  return ScanPicture::FromColour(page.name, sensor, height, std::move(bgr));
}

HandOptions SecondPass(const HandOptions& first, double overlap) {
  HandOptions second = first;
  second.seed = first.seed + 1;
  // The way back is tilted the other way, as a hand that turns round to scan the other side.
  second.angleDegrees = -first.angleDegrees;
  second.driftDegrees = -first.driftDegrees;
  if (first.coverFrom <= 0) {
    second.coverFrom = std::clamp(first.coverTo - overlap, 0.0, 1.0);
    second.coverTo = 1;
  } else {
    second.coverFrom = 0;
    second.coverTo = std::clamp(first.coverFrom + overlap, 0.0, 1.0);
  }
  return second;
}

} // namespace tessavo::scansim
