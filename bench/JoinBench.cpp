// SPDX-License-Identifier: GPL-3.0-or-later
// What the window's Join costs on the worker with two hand passes over a wide A4 page at 300 dpi
// in colour (each already cleaned, as the document keeps them): the look for an overlap that
// decides whether a join is offered after a scan, for passes that overlap and for passes that do
// not, and the whole join as the window runs it (both pages read from their stored bytes,
// joined, and the joined page encoded for the work folder).
//
//   build/bin/join_bench
#include "bench/WordLines.h"
#include "clean/PageRasters.h"
#include "clean/PassJoiner.h"
#include "clean/ScanCleaner.h"
#include "page/PageBytes.h"
#include "scansim/HandPass.h"
#include "tests/clean/HandPages.h"
#include "tests/support/PageRenderer.h"
#include "tests/support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace tessavo;

std::vector<std::string> Lines() {
  const std::vector<std::string> words = {"quick", "brown", "fox", "jumps", "over", "the", "lazy",
                                          "dog", "pack", "my", "box", "with", "five", "dozen",
                                          "liquor", "jugs", "sphinx", "of", "black", "quartz",
                                          "judge", "vow", "daft", "zebras", "vexingly"};
  return bench::WordLines(words);
}

struct Passes {
  page::PagePicture left, right, apart; // cleaned, as the document keeps them
  std::string leftBytes, rightBytes;
};

page::PagePicture Cleaned(const scansim::ScanPicture& scan) {
  const clean::CleanResult cleaned = clean::CleanScan(test::RasterOf(scan));
  page::PagePicture resolution = page::PagePicture::CopyOfRows(
      cleaned.page.bytes.data(), 1, 1, static_cast<int>(cleaned.page.stride), 24);
  resolution.SetDotsPerMetre(11811, 11811);
  return clean::PictureOf(cleaned.page, resolution);
}

const Passes& A4Passes() {
  static const Passes passes = [] {
    test::TempDir dir;
    test::PageSpec spec;
    spec.lines = Lines();
    spec.pointSize = 11;
    spec.width = 2480;
    spec.height = 3508;
    test::RenderPage(spec, dir.Path() / "a4.png");
    std::string error;
    const scansim::ScanPicture page = *scansim::ScanPicture::Load((dir.Path() / "a4.png").string(), error);
    scansim::HandOptions hand;
    hand.seed = 5;
    hand.angleDegrees = 1.5;
    hand.driftDegrees = -0.8;
    hand.speedVariation = 0.1;
    hand.deskBefore = hand.deskAfter = hand.deskBeside = 120;
    hand.coverTo = 0.6;
    Passes made;
    made.left = Cleaned(scansim::HandPass(page, hand, nullptr));
    made.right = Cleaned(scansim::HandPass(page, scansim::SecondPass(hand, 0.25), nullptr));
    hand.coverFrom = 0.65;
    hand.coverTo = 1;
    made.apart = Cleaned(scansim::HandPass(page, hand, nullptr));
    made.leftBytes = page::EncodePage(made.left);
    made.rightBytes = page::EncodePage(made.right);
    return made;
  }();
  return passes;
}

void Overlap(benchmark::State& state, bool overlapping) {
  const Passes& passes = A4Passes();
  const page::PagePicture& second = overlapping ? passes.right : passes.apart;
  bool found = false;
  for (auto _ : state) {
    // As the window looks: both pages made rasters, then the overlap search alone.
    found = clean::PassesOverlap(clean::RasterOf(passes.left), clean::RasterOf(second));
    benchmark::DoNotOptimize(found);
  }
  if (found != overlapping) state.SkipWithError("the overlap search answered wrongly");
}

void WindowJoin(benchmark::State& state) {
  const Passes& passes = A4Passes();
  std::string joined;
  for (auto _ : state) {
    page::PagePicture a = page::DecodePage(passes.leftBytes), b = page::DecodePage(passes.rightBytes);
    const clean::JoinResult result = clean::JoinPasses(clean::RasterOf(a), clean::RasterOf(b));
    joined = page::EncodePage(clean::PictureOf(result.page, a));
    benchmark::DoNotOptimize(joined.data());
  }
  if (joined.empty()) state.SkipWithError("the passes were not joined");
}

// The parts of it: the join alone, and the page's bytes read and written.
void JoinAlone(benchmark::State& state) {
  const Passes& passes = A4Passes();
  const clean::Raster a = clean::RasterOf(passes.left), b = clean::RasterOf(passes.right);
  for (auto _ : state) {
    const clean::JoinResult result = clean::JoinPasses(a, b);
    benchmark::DoNotOptimize(result.page.bytes.data());
  }
}

void PageBytes(benchmark::State& state) {
  const Passes& passes = A4Passes();
  for (auto _ : state) {
    const page::PagePicture a = page::DecodePage(passes.leftBytes);
    const std::string bytes = page::EncodePage(a);
    benchmark::DoNotOptimize(bytes.data());
  }
}

} // namespace

BENCHMARK(JoinAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(PageBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(Overlap, overlapping, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(Overlap, apart, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(WindowJoin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
