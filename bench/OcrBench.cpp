// SPDX-License-Identifier: GPL-3.0-or-later
// Wall time and character error rate of recognising one A4 page at 300 dpi, upright and skewed by
// 3 degrees: COCREngine::Recognize (orientation detection, deskew, recognition, recogniser kept
// warm) against the tesseract command (a new process per page, no orientation or deskew step).
//
//   build/bin/ocr_bench --benchmark_counters_tabular=true

#include "ocr/COCREngine.h"
#include "ocr/engine/PageLayout.h"
#include "tests/support/PageRenderer.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using tessavo::test::CharacterErrorRate;
using tessavo::test::NormaliseSpaces;

const std::vector<std::string>& PageLines() {
  static const std::vector<std::string> lines = [] {
    const std::vector<std::string> sentences = {
        "The committee met on Tuesday to review the annual budget and the plans for spring.",
        "Several members asked why the costs of printing had risen by twelve percent.",
        "A short report on the new library hours was read aloud and approved at once.",
        "Volunteers are needed for the garden project behind the old railway station.",
        "Please send your questions to the secretary before the end of the month.",
        "The next meeting will take place in room 204 of the town hall at seven o'clock.",
        "Minutes of earlier meetings can be requested from the office during the week.",
        "Children under twelve may join the reading club free of charge this summer.",
    };
    std::vector<std::string> page;
    for (int repeat = 0; repeat < 6; ++repeat)
      for (const std::string& sentence : sentences) page.push_back(sentence);
    return page;
  }();
  return lines;
}

std::string Expected() {
  std::string text;
  for (const std::string& line : PageLines()) text += line + '\n';
  return NormaliseSpaces(text);
}

// The page pictures, rendered once into a folder that lives as long as the program, or into
// $TESSAVO_BENCH_PAGES when set, so that other tools (hyperfine) can be timed on the same pages.
const std::filesystem::path& PagePicture(double turn) {
  static tessavo::test::TempDir temporary;
  static const std::filesystem::path dir =
      std::getenv("TESSAVO_BENCH_PAGES") ? std::getenv("TESSAVO_BENCH_PAGES") : temporary.Path();
  static std::map<double, std::filesystem::path> pages;
  auto& path = pages[turn];
  if (path.empty()) {
    tessavo::test::PageSpec spec;
    spec.lines = PageLines();
    spec.pointSize = 11;
    spec.width = 2480;
    spec.height = 3508;
    spec.turnDegrees = turn;
    path = dir / ("page" + std::to_string(static_cast<int>(turn)) + ".bmp");
    tessavo::test::RenderPage(spec, path);
  }
  return path;
}

void Recognize(benchmark::State& state, double turn) {
  const std::filesystem::path& picture = PagePicture(turn);
  tessavo::COCREngine engine;
  const std::vector<std::int32_t> english = {1};
  engine.Recognize(english, picture); // starts the recogniser, as the program's first page does
  for (auto _ : state) engine.Recognize(english, picture);
  state.counters["CER"] =
      CharacterErrorRate(Expected(), NormaliseSpaces(KOVA::PageText(engine.Page().GetLayout())));
}

void TesseractCommand(benchmark::State& state, double turn) {
  const std::filesystem::path& picture = PagePicture(turn);
  tessavo::test::TempDir out;
  const std::string command = "tesseract '" + picture.string() + "' '" + (out / "page").string() +
                              "' -l eng >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("the tesseract command failed");
  state.counters["CER"] =
      CharacterErrorRate(Expected(), NormaliseSpaces(tessavo::test::ReadFile(out / "page.txt")));
}

BENCHMARK_CAPTURE(Recognize, upright, 0.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(Recognize, skewed3, 3.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(TesseractCommand, upright, 0.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(TesseractCommand, skewed3, 3.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
