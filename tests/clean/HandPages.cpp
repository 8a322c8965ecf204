// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/clean/HandPages.h"

#include "tests/support/PageRenderer.h"
#include "tests/support/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tessavo::test {

namespace {

std::vector<std::string> PageLines(bool wide) {
  const std::vector<std::string> english = EnglishLines();
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 14; ++i) {
    std::string line = english[i % english.size()];
    if (wide) line += "   " + english[(i + 3) % english.size()];
    lines.push_back(line);
  }
  return lines;
}

// Lines in Chinese, which have no ascenders or descenders and whose characters often have a row
// of thin strokes across their middle.
std::vector<std::string> ChineseLines() {
  const std::vector<std::string> sentences = {
      "委员会在星期二开会，审查年度预算和春季计划。", "几位成员问为什么印刷费用上涨了百分之十二。",
      "关于图书馆新开放时间的简短报告被当场宣读并批准。", "旧火车站后面的花园项目需要志愿者参加。"};
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 14; ++i) lines.push_back(sentences[i % sentences.size()]);
  return lines;
}

// Each line is rendered alone and set exactly `pitch` rows below the one before (a renderer
// rounds its baselines to whole rows, which would space the lines unevenly by a row now and then).
constexpr std::uint32_t kMargin = 60;

scansim::ScanPicture Render(const std::vector<std::string>& lines, std::uint32_t pitch,
                            const std::string& fontFile = {}) {
  TempDir dir;
  std::vector<scansim::ScanPicture> rendered;
  std::uint32_t width = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    PageSpec spec;
    spec.lines = {lines[i]};
    spec.pointSize = 11;
    spec.dotsPerInch = 200;
    if (!fontFile.empty()) spec.fontFile = fontFile;
    const auto file = dir.Path() / ("line" + std::to_string(i) + ".png");
    RenderPage(spec, file);
    std::string error;
    auto picture = scansim::ScanPicture::Load(file.string(), error);
    if (!picture) throw std::runtime_error("cannot load the rendered line: " + error);
    width = std::max(width, picture->width);
    rendered.push_back(std::move(*picture));
  }
  const std::uint32_t lineMargin = 50; // the renderer's margin at 200 dpi
  const auto height = static_cast<std::uint32_t>(2 * kMargin + pitch * lines.size());
  std::vector<std::uint8_t> bgr(std::size_t{width} * height * 3, 255);
  for (std::size_t i = 0; i < rendered.size(); ++i) {
    const scansim::ScanPicture& line = rendered[i];
    const long top = static_cast<long>(kMargin + pitch * i) - static_cast<long>(lineMargin) + 4;
    for (std::uint32_t y = 0; y < line.height; ++y) {
      const long row = top + static_cast<long>(y);
      if (row < 0 || row >= static_cast<long>(height)) continue;
      for (std::uint32_t x = 0; x < line.width; ++x)
        for (std::size_t c = 0; c < 3; ++c) {
          std::uint8_t& out = bgr[(static_cast<std::size_t>(row) * width + x) * 3 + c];
          out = std::min(out, line.colour[(std::size_t{y} * line.width + x) * 3 + c]);
        }
    }
  }
  return scansim::ScanPicture::FromColour("page", width, height, std::move(bgr));
}

// The dark pixels of each row of the page.
std::vector<double> DarkPixelsPerRow(const clean::Raster& page, double darkBelow) {
  std::vector<double> profile(page.height, 0);
  for (std::uint32_t y = 0; y < page.height; ++y)
    for (std::uint32_t x = 0; x < page.width; ++x) {
      const std::uint8_t* p = page.Row(y) + x * static_cast<std::uint32_t>(page.Channels());
      const double grey = page.Channels() == 3 ? (p[0] + p[1] + p[2]) / 3.0 : p[0];
      if (grey < darkBelow) profile[y] += 1;
    }
  return profile;
}

// The bands of rows at or above `level`, each from where the profile rises through it to where
// it falls through it, to a fraction of a row; a band still open at the last row is left out.
std::vector<std::pair<double, double>> BandsAbove(const std::vector<double>& profile,
                                                  double level) {
  std::vector<std::pair<double, double>> bands;
  const auto height = static_cast<std::uint32_t>(profile.size());
  for (std::uint32_t y = 1; y < height;) {
    if (profile[y] < level) {
      ++y;
      continue;
    }
    // A band that starts at the first row (a dark band at the page's top) rises there.
    const double rise = profile[y - 1] >= level
                            ? y - 1.0
                            : y - 1 + (level - profile[y - 1]) / (profile[y] - profile[y - 1]);
    while (y < height && profile[y] >= level) ++y;
    if (y == height) break;
    const double fall = y - 1 + (profile[y - 1] - level) / (profile[y - 1] - profile[y]);
    bands.emplace_back(rise, fall);
  }
  return bands;
}

} // namespace

const scansim::ScanPicture& TextPage(bool wide) {
  static const scansim::ScanPicture narrow = Render(PageLines(false), 36);
  static const scansim::ScanPicture twice = Render(PageLines(true), 36);
  return wide ? twice : narrow;
}

const scansim::ScanPicture& LetterheadPage() {
  static const scansim::ScanPicture page = [] {
    const scansim::ScanPicture& text = TextPage();
    std::vector<std::uint8_t> bgr = text.colour;
    for (std::size_t i = 0; i < std::size_t{text.width} * kLetterheadRows; ++i) {
      bgr[i * 3] = 120, bgr[i * 3 + 1] = 30, bgr[i * 3 + 2] = 140; // purple
    }
    return scansim::ScanPicture::FromColour("letterhead", text.width, text.height, std::move(bgr));
  }();
  return page;
}

const scansim::ScanPicture& ChineseTextPage() {
  static const scansim::ScanPicture page =
      Render(ChineseLines(), 46, "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc");
  return page;
}

std::vector<double> LineFeet(const clean::Raster& page) {
  const std::vector<double> profile = DarkPixelsPerRow(page, 128);
  std::vector<double> sorted = profile;
  std::sort(sorted.begin(), sorted.end());
  const double level = sorted[sorted.size() * 9 / 10] * 0.5;
  const std::vector<std::pair<double, double>> bands = BandsAbove(profile, level);
  if (bands.empty()) return {};
  const auto median = [](std::vector<double> values) {
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
  };
  std::vector<double> heights;
  for (const auto& [rise, fall] : bands) heights.push_back(fall - rise);
  const double height = median(heights);
  std::vector<std::pair<double, double>> lines;
  for (const auto& band : bands) {
    if (!lines.empty() && band.first - lines.back().second < height * 0.5)
      lines.back().second = band.second;
    else
      lines.push_back(band);
  }
  std::vector<double> feet;
  for (const auto& [rise, fall] : lines)
    if (fall - rise >= height * 0.5) feet.push_back(fall);
  return feet;
}

clean::Raster RasterOf(const scansim::ScanPicture& picture, bool colour) {
  clean::Raster raster;
  raster.width = picture.width;
  raster.height = picture.height;
  raster.bitsPerPixel = colour ? 24 : 8;
  raster.stride = picture.width * (colour ? 3 : 1);
  raster.bytes = colour ? picture.colour : picture.grey;
  raster.dotsPerInch = 200;
  return raster;
}

scansim::ScanPicture PictureOf(const clean::Raster& raster) {
  std::vector<std::uint8_t> bgr(std::size_t{raster.width} * raster.height * 3);
  for (std::uint32_t y = 0; y < raster.height; ++y)
    for (std::uint32_t x = 0; x < raster.width; ++x)
      for (std::uint32_t c = 0; c < 3; ++c) {
        const auto channels = static_cast<std::uint32_t>(raster.Channels());
        bgr[(std::size_t{y} * raster.width + x) * 3 + c] =
            raster.Row(y)[x * channels + (channels == 3 ? c : 0)];
      }
  return scansim::ScanPicture::FromColour("page", raster.width, raster.height, std::move(bgr));
}

std::vector<double> InkLineCentres(const clean::Raster& page, double darkBelow) {
  const std::vector<double> profile = DarkPixelsPerRow(page, darkBelow);
  std::vector<double> sorted = profile;
  std::sort(sorted.begin(), sorted.end());
  const double peak = sorted[sorted.size() * 9 / 10] * 0.4 / 0.12;
  // Each line's dense middle band, from the row where the ink rises above half the level of
  // the dense rows to where it falls below it, to a fraction of a row.
  const double level = peak * 0.12 / 0.4 * 0.5;
  std::vector<double> centres;
  for (const auto& [rise, fall] : BandsAbove(profile, level)) centres.push_back((rise + fall) / 2);
  return centres;
}

Fit Compare(const clean::CleanResult& cleaned, const scansim::HandTruth& truth,
            const scansim::ScanPicture& scan) {
  Fit fit;
  const clean::PageGeometry& geometry = cleaned.geometry;
  long both = 0, either = 0, ink = 0, lost = 0;
  for (std::uint32_t y = 0; y < scan.height; y += 2)
    for (std::uint32_t x = 0; x < scan.width; x += 2) {
      const bool real = truth.OnPage(x, y), found = geometry.OnPage(x, y);
      both += real && found;
      either += real || found;
      if (real && scan.grey[std::size_t{y} * scan.width + x] < 128) {
        ++ink;
        lost += !found;
      }
    }
  fit.areaOverlap = either == 0 ? 0 : static_cast<double>(both) / static_cast<double>(either);
  fit.inkLost = ink == 0 ? 1 : static_cast<double>(lost) / static_cast<double>(ink);

  // Where cleaned pixels truly come from: the page should be the true page moved as a whole.
  const double w = geometry.width, h = geometry.height;
  std::vector<std::pair<double, double>> offsets;
  std::vector<std::array<double, 4>> points;
  for (double y = 4; y < h - 4; y += 8)
    for (double x = 4; x < w - 4; x += 8) {
      const auto [sx, sy] = geometry.ScanAt(x, y);
      const auto [u, v] = truth.PageAt(sx, sy);
      points.push_back({x, y, u, v});
    }
  std::vector<double> du, dv;
  for (const auto& p : points) {
    du.push_back(p[2] - p[0]);
    dv.push_back(p[3] - p[1]);
  }
  std::nth_element(du.begin(), du.begin() + static_cast<std::ptrdiff_t>(du.size() / 2), du.end());
  std::nth_element(dv.begin(), dv.begin() + static_cast<std::ptrdiff_t>(dv.size() / 2), dv.end());
  const double mu = du[du.size() / 2], mv = dv[dv.size() / 2];
  for (const auto& p : points)
    fit.worstShift = std::max(fit.worstShift, std::hypot(p[2] - p[0] - mu, p[3] - p[1] - mv));
  // The turn is what the text shows: measured over the rows of the text lines.
  const std::vector<double> lines = InkLineCentres(cleaned.page);
  const double pitch = lines.size() > 1 ? (lines.back() - lines.front()) / static_cast<double>(lines.size() - 1) : 0;
  const double textFrom = lines.empty() ? 4 : lines.front() - pitch / 2;
  const double textTo = lines.empty() ? h - 4 : lines.back() + pitch / 2;
  {
    // Over the rows of the text, a line pitch at a time (blank paper shows nothing to even by).
    const double window = std::max(pitch, 8.0);
    const auto trueRow = [&](double y) {
      const auto [sx, sy] = geometry.ScanAt(w / 2, y);
      return truth.PageAt(sx, sy).second;
    };
    const double from = textFrom + window, to = textTo - window;
    const double mean = (trueRow(to) - trueRow(from)) / (to - from);
    for (double y = from; y <= to; y += 8) {
      const double local = (trueRow(y + window / 2) - trueRow(y - window / 2)) / window;
      fit.worstStretch = std::max(fit.worstStretch, std::abs(local / mean - 1));
    }
  }
  for (double y = textFrom; y < textTo; y += 4) {
    const auto [ax, ay] = geometry.ScanAt(w * 0.1, y);
    const auto [bx, by] = geometry.ScanAt(w * 0.9, y);
    const auto [au, av] = truth.PageAt(ax, ay);
    const auto [bu, bv] = truth.PageAt(bx, by);
    fit.worstTurn = std::max(fit.worstTurn, std::abs(std::atan2(bv - av, bu - au)) * 180 / std::numbers::pi);
  }
  return fit;
}

} // namespace tessavo::test
