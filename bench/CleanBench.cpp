// SPDX-License-Identifier: GPL-3.0-or-later
// Cleaning and joining hand scans of A4 pages at 300 dpi in colour, and what they are worth:
// the time to clean one pass and to join two, the page found against the truth of the simulated
// hand (area overlap, ink cut off), the turn left, the evenness of the lines (by their ink, and as
// the stretch down the page against the truth), the seam's place,
// and recognition after cleaning and after joining against the page scanned perfectly, in
// English, German and Chinese.
//
//   build/bin/clean_bench --benchmark_counters_tabular=true
//
// With --write-pages=DIR it writes the same scans instead, with their truth and what cleaning and
// joining made of them, for bench/opencv_clean.py to measure OpenCV's ways against ours.
#include "bench/WordLines.h"
#include "clean/PassJoiner.h"
#include "clean/ScanCleaner.h"
#include "ocr/COCREngine.h"
#include "ocr/engine/CImage.h"
#include "ocr/engine/PageLayout.h"
#include "scansim/HandPass.h"
#include "tests/clean/HandPages.h"
#include "tests/support/PageRenderer.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace tessavo;

struct Language {
  const char* name;
  std::int32_t index; // in the recognition catalogue
  std::vector<std::string> lines;
  const char* font;
};

const Language& LanguageOf(const std::string& name) {
  static const std::vector<Language> languages = {
      {"English", 1,
       {"The committee met on Tuesday to review the annual budget and the plans for spring.",
        "Several members asked why the costs of printing had risen by twelve percent.",
        "A short report on the new library hours was read aloud and approved at once.",
        "Volunteers are needed for the garden project behind the old railway station."},
       "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
      {"German", 2,
       {"Der Ausschuss traf sich am Dienstag, um den jährlichen Haushalt zu prüfen.",
        "Mehrere Mitglieder fragten, warum die Kosten für den Druck gestiegen waren.",
        "Ein kurzer Bericht über die neuen Öffnungszeiten wurde vorgelesen und genehmigt.",
        "Für das Gartenprojekt hinter dem alten Bahnhof werden Helfer gesucht."},
       "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"},
      {"Chinese", 56,
       {"委员会在星期二开会，审查年度预算和春季计划。", "几位成员问为什么印刷费用上涨了百分之十二。",
        "关于图书馆新开放时间的简短报告被当场宣读并批准。", "旧火车站后面的花园项目需要志愿者参加。"},
       "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc"},
  };
  for (const Language& language : languages)
    if (name == language.name) return language;
  return languages.front();
}

// Forty lines. Latin ones are the sentences' words in an order of their own for each line.
std::vector<std::string> PageLines(const Language& language) {
  std::vector<std::string> lines;
  if (language.index == 56) {
    for (int repeat = 0; repeat < 10; ++repeat)
      for (const std::string& line : language.lines) lines.push_back(line);
    return lines;
  }
  std::vector<std::string> words;
  for (const std::string& sentence : language.lines) {
    std::size_t start = 0;
    while (start < sentence.size()) {
      const std::size_t end = std::min(sentence.find(' ', start), sentence.size());
      words.push_back(sentence.substr(start, end - start));
      start = end + 1;
    }
  }
  return bench::WordLines(words);
}

// The A4 page of a language, rendered once.
const scansim::ScanPicture& A4(const std::string& name) {
  static tessavo::test::TempDir dir;
  static std::map<std::string, scansim::ScanPicture> pages;
  auto found = pages.find(name);
  if (found != pages.end()) return found->second;
  const Language& language = LanguageOf(name);
  test::PageSpec spec;
  spec.lines = PageLines(language);
  spec.pointSize = 11;
  spec.width = 2480;
  spec.height = 3508;
  spec.fontFile = language.font;
  const auto file = dir.Path() / (name + ".png");
  test::RenderPage(spec, file);
  std::string error;
  return pages.emplace(name, *scansim::ScanPicture::Load(file.string(), error)).first->second;
}

scansim::HandOptions A4Hand(std::uint32_t seed) {
  scansim::HandOptions hand;
  hand.seed = seed;
  hand.angleDegrees = 1.5;
  hand.driftDegrees = -0.8;
  hand.curveDegrees = 0.5;
  hand.speedVariation = 0.1;
  hand.deskBefore = hand.deskAfter = hand.deskBeside = 120;
  return hand;
}

double ErrorRate(COCREngine& engine, const Language& language, const clean::Raster& page) {
  const KOVA::PicturePixels pixels{page.bytes.data(), static_cast<int>(page.width),
                                   static_cast<int>(page.height), page.bitsPerPixel,
                                   static_cast<int>(page.stride), /*bottomUp=*/false, 300};
  const std::int32_t languages[] = {language.index};
  engine.Recognize(languages, pixels);
  std::string expected;
  for (const std::string& line : PageLines(language)) expected += line + '\n';
  std::string text = KOVA::PageText(engine.Page().GetLayout());
  if (language.index == 56) {
    // Chinese is compared without the spaces a recogniser puts between its characters.
    std::erase(expected, ' ');
    std::erase(text, ' ');
  }
  return test::CharacterErrorRate(test::NormaliseSpaces(expected), test::NormaliseSpaces(text));
}

// The largest relative departure of the cleaned page's line spacing from even.
double SpacingDeparture(const clean::Raster& page) {
  const std::vector<double> lines = test::LineFeet(page);
  if (lines.size() < 3) return 1;
  const double mean = (lines.back() - lines.front()) / static_cast<double>(lines.size() - 1);
  double worst = 0;
  for (std::size_t i = 1; i < lines.size(); ++i)
    worst = std::max(worst, std::abs(lines[i] - lines[i - 1] - mean) / mean);
  return worst;
}

void Clean(benchmark::State& state, const std::string& name) {
  const scansim::ScanPicture& page = A4(name);
  scansim::HandTruth truth;
  const scansim::ScanPicture scan = scansim::HandPass(page, A4Hand(3), &truth);
  const clean::Raster raster = test::RasterOf(scan);
  clean::CleanResult cleaned;
  for (auto _ : state) {
    cleaned = clean::CleanScan(raster);
    benchmark::DoNotOptimize(cleaned.page.bytes.data());
  }
  const test::Fit fit = test::Compare(cleaned, truth, scan);
  state.counters["overlap"] = fit.areaOverlap;
  state.counters["inkLost"] = fit.inkLost;
  state.counters["turnDeg"] = fit.worstTurn;
  // By the lines' ink, and as the stretch against the truth.
  state.counters["spacing"] = SpacingDeparture(cleaned.page);
  state.counters["stretch"] = fit.worstStretch;
  // The finder's own error: the page as rendered has its lines evenly spaced.
  state.counters["spacingPerfect"] = SpacingDeparture(test::RasterOf(page));
  COCREngine engine;
  const Language& language = LanguageOf(name);
  const double perfect = ErrorRate(engine, language, test::RasterOf(page));
  state.counters["CERperfect"] = perfect;
  state.counters["CERcleaned"] = ErrorRate(engine, language, cleaned.page);
}

void Join(benchmark::State& state) {
  const scansim::ScanPicture& page = A4("English");
  scansim::HandOptions first = A4Hand(5);
  first.coverTo = 0.6;
  scansim::HandTruth leftTruth, rightTruth;
  const scansim::ScanPicture leftScan = scansim::HandPass(page, first, &leftTruth);
  const scansim::ScanPicture rightScan =
      scansim::HandPass(page, scansim::SecondPass(first, 0.25), &rightTruth);
  const clean::CleanResult left = clean::CleanScan(test::RasterOf(leftScan));
  const clean::CleanResult right = clean::CleanScan(test::RasterOf(rightScan));
  clean::JoinResult joined;
  for (auto _ : state) {
    joined = clean::JoinPasses(left.page, right.page);
    benchmark::DoNotOptimize(joined.page.bytes.data());
  }
  if (!joined.joined) {
    state.SkipWithError(joined.error.c_str());
    return;
  }
  // Along the seam, over the text's rows: how far apart the page points are that the two
  // passes show there.
  const std::vector<double> lines = test::InkLineCentres(joined.page);
  double worst = 0, total = 0;
  int rows = 0, far = 0;
  for (std::uint32_t y = 0; y < joined.page.height; ++y) {
    const double lx = joined.seam[y] - joined.leftX, ly = static_cast<double>(y) - joined.leftY;
    if (lines.empty() || y < lines.front() || y > lines.back()) continue;
    const auto [rx, ry] = joined.SecondAt(lx, ly);
    if (ly < 0 || ly >= left.page.height || ry < 0 || ry >= right.page.height) continue;
    const auto [lsx, lsy] = left.geometry.ScanAt(lx, ly);
    const auto [rsx, rsy] = right.geometry.ScanAt(rx, ry);
    const auto [lu, lv] = leftTruth.PageAt(lsx, lsy);
    const auto [ru, rv] = rightTruth.PageAt(rsx, rsy);
    const double off = std::hypot(lu - ru, lv - rv);
    worst = std::max(worst, off);
    total += off;
    far += off > 1;
    ++rows;
  }
  state.counters["seamMeanPx"] = rows ? total / rows : 0;
  state.counters["seamWorstPx"] = worst;
  state.counters["seamRowsOver1px"] = rows ? static_cast<double>(far) / rows : 1;
  COCREngine engine;
  const Language& language = LanguageOf("English");
  state.counters["CERperfect"] = ErrorRate(engine, language, test::RasterOf(page));
  state.counters["CERjoined"] = ErrorRate(engine, language, joined.page);
}

// A raster as a binary PPM (or PGM), which every tool reads.
void WritePnm(const clean::Raster& raster, const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  const bool colour = raster.Channels() == 3;
  out << (colour ? "P6\n" : "P5\n") << raster.width << ' ' << raster.height << "\n255\n";
  std::vector<char> row(std::size_t{raster.width} * (colour ? 3 : 1));
  for (std::uint32_t y = 0; y < raster.height; ++y) {
    const std::uint8_t* p = raster.Row(y);
    for (std::uint32_t x = 0; x < raster.width; ++x) {
      if (!colour) {
        row[x] = static_cast<char>(p[x]);
        continue;
      }
      for (std::size_t c = 0; c < 3; ++c)
        row[x * 3 + c] = static_cast<char>(p[x * 3 + 2 - c]); // BGR to RGB
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

double MillisecondsOf(const auto& work) {
  double best = 1e18;
  for (int round = 0; round < 3; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count());
  }
  return best;
}

// For each language: the scan (scan_LANG.ppm), and per scan row the true tilt of the sensor, the
// tilt cleaning found, and whether the sensor's middle lies over the page's text
// (tilt_LANG.txt). For the join: the two cleaned passes (left.ppm, right.ppm) and, in join.txt,
// the true offset of the right pass in the left one over their overlap and the offset our join
// found, each as the left pass's pixel that shows the right pass's (0, 0).
int WritePages(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  for (const std::string name : {"English", "German", "Chinese"}) {
    const scansim::ScanPicture& page = A4(name);
    scansim::HandTruth truth;
    const clean::Raster scan = test::RasterOf(scansim::HandPass(page, A4Hand(3), &truth));
    clean::CleanResult cleaned;
    const double ms = MillisecondsOf([&] { cleaned = clean::CleanScan(scan); });
    WritePnm(scan, dir / ("scan_" + name + ".ppm"));
    const std::vector<double> feet = test::LineFeet(test::RasterOf(page));
    const double textTop = feet.front() - 60, textBottom = feet.back() + 10;
    std::ofstream out(dir / ("tilt_" + name + ".txt"));
    out << "# ms " << ms << "\n# row trueDegrees oursDegrees overText\n";
    for (std::size_t y = 0; y < truth.rows.size(); ++y) {
      const double v = truth.PageAt(truth.sensorWidth / 2.0, static_cast<double>(y)).second;
      out << y << ' ' << truth.rows[y].angle * 180 / 3.141592653589793 << ' '
          << cleaned.geometry.angle[y] * 180 / 3.141592653589793 << ' '
          << (v >= textTop && v <= textBottom) << "\n";
    }
  }
  const scansim::ScanPicture& page = A4("English");
  scansim::HandOptions first = A4Hand(5);
  first.coverTo = 0.6;
  scansim::HandTruth leftTruth, rightTruth;
  const clean::Raster leftScan = test::RasterOf(scansim::HandPass(page, first, &leftTruth));
  const clean::Raster rightScan =
      test::RasterOf(scansim::HandPass(page, scansim::SecondPass(first, 0.25), &rightTruth));
  const clean::CleanResult left = clean::CleanScan(leftScan), right = clean::CleanScan(rightScan);
  clean::JoinResult joined;
  const double ms = MillisecondsOf([&] { joined = clean::JoinPasses(left.page, right.page); });
  WritePnm(left.page, dir / "left.ppm");
  WritePnm(right.page, dir / "right.ppm");
  // Pairs of pixels of the two cleaned passes that show the same page point, over the overlap's
  // rows of text: the right pass's (x, y) and the left pass's (lx, ly); and how far from the
  // right one our join places the left one's match.
  const auto pageOf = [](const clean::CleanResult& pass, const scansim::HandTruth& truth, double x,
                         double y) {
    const auto [sx, sy] = pass.geometry.ScanAt(x, y);
    return truth.PageAt(sx, sy);
  };
  std::ofstream out(dir / "join.txt");
  out << "# ms " << ms << "\n# rightX rightY leftX leftY oursErrorPx\n";
  for (double y = 300; y < 2200; y += 50)
    for (double x = 20; x < 600; x += 50) {
      const auto [u, v] = pageOf(right, rightTruth, x, y);
      // The left pass is the page moved as a whole, within a pixel: found in two steps.
      double lx = x + joined.offsetX, ly = y + joined.offsetY;
      for (int step = 0; step < 3; ++step) {
        const auto [lu, lv] = pageOf(left, leftTruth, lx, ly);
        lx += u - lu;
        ly += v - lv;
      }
      if (lx < 0 || ly < 0 || lx >= left.page.width || ly >= left.page.height) continue;
      const auto [rx, ry] = joined.SecondAt(lx, ly);
      out << x << ' ' << y << ' ' << lx << ' ' << ly << ' ' << std::hypot(rx - x, ry - y) << "\n";
    }
  std::printf("wrote the scans, their truth and our results to %s\n", dir.c_str());
  return joined.joined ? 0 : 1;
}

BENCHMARK_CAPTURE(Clean, english, std::string("English"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(Clean, german, std::string("German"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(Clean, chinese, std::string("Chinese"))->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Join)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--write-pages=", 14) == 0) return WritePages(argv[i] + 14);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
