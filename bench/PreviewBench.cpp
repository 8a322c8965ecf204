// SPDX-License-Identifier: GPL-3.0-or-later
// The preview during a scan: an A4 page at 300 dpi (2480 x 3508) scanned through the in-process
// simulated scanner in blocks of 64 lines, the preview repainted after every block as the window
// does (background, grey ground, the picture fitted, the busy picture on top), in the normal
// (502 x 400) and the zoomed (982 x 760) preview. Three ways of drawing the picture:
//   Fast           the preview painter: a reduced copy that each block extends, scaled by area;
//   PlainSmooth    the whole page scaled smoothly (area averaging) for every block;
//   PlainBilinear  the whole page drawn with the painter's smooth transformation (bilinear
//                  sampling, which skips most pixels at these scales and so aliases).
// Reported per block, for the first, middle and last blocks: the repaint alone and the block
// fetch with its repaint (wall time, ms), the repaint's processor time over all threads (Qt may
// scale with helper threads), and the slowest repaint of the scans. The window lives through all
// the scans of a run, as the program's does.

#include "bench/A4Page.h"
#include "scan/CScanner_FreeImage.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VirtualClock.h"
#include "scansim/SimulatedDrives.h"
#include "ui/PreviewPainter.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace tessavo;

using bench::A4Page;
using bench::kHeight;
using bench::kLinesPerBlock;
using bench::kWidth;
constexpr std::size_t kBlocks = (kHeight + kLinesPerBlock - 1) / kLinesPerBlock;

enum class Way { Fast, PlainSmooth, PlainBilinear };

double ProcessCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

PageImageView ViewOf(const CScanner_FreeImage& controller) {
  return {controller.Bits(),  controller.BitsPerPixel(), controller.Width(), controller.Height(),
          controller.Pitch(), controller.XScale(),       controller.YScale()};
}

// The window's side: repaints the preview, off screen, whenever the page changes.
class Window final : public PageObserver {
public:
  Window(Way way, QSize client)
      : way_(way), client_(client), target_(client, QImage::Format_RGB32), background_(client),
        busy_(120, 90) {
    background_.fill(QColor(60, 70, 90));
    busy_.fill(QColor(230, 230, 230));
  }

  void Attach(const CScanner_FreeImage& controller) { controller_ = &controller; }

  void OnPageChanged(const PageUpdate&) override {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ProcessCpuMs();
    Repaint(ViewOf(*controller_));
    lastCpuMs = ProcessCpuMs() - cpuStart;
    lastMs = MsSince(start);
  }

  double lastMs = 0;
  double lastCpuMs = 0;

private:
  void Repaint(const PageImageView& page) {
    QPainter painter(&target_);
    if (way_ == Way::Fast) {
      preview_.PageChanged(true);
      preview_.Draw(painter, page, client_, background_, busy_, true, std::nullopt);
      return;
    }
    painter.drawPixmap(0, 0, background_);
    painter.fillRect(QRect(QPoint(0, 0), client_), QColor(171, 171, 171));
    const PreviewGeometry geometry =
        FitPicture(page.width, page.height, page.xScale, page.yScale, client_);
    const QRect& shown = geometry.displayed;
    const QImage upsideDown(page.bits, page.width, page.height, page.pitch,
                            page.bitsPerPixel == 8 ? QImage::Format_Grayscale8
                                                   : QImage::Format_BGR888);
    if (way_ == Way::PlainSmooth) {
      const QImage scaled =
          upsideDown.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      painter.drawImage(shown.topLeft(), scaled.mirrored(false, true));
    } else {
      painter.setRenderHint(QPainter::SmoothPixmapTransform);
      painter.translate(shown.left(), shown.bottom() + 1);
      painter.scale(1, -1);
      painter.drawImage(QRect(QPoint(0, 0), shown.size()), upsideDown);
      painter.resetTransform();
    }
    painter.drawPixmap((client_.width() - busy_.width()) / 2,
                       (client_.height() - busy_.height()) / 2, busy_);
  }

  Way way_;
  QSize client_;
  QImage target_;
  QPixmap background_;
  QPixmap busy_;
  PreviewPainter preview_;
  const CScanner_FreeImage* controller_ = nullptr;
};

void ScanWithPreview(benchmark::State& state, Way way) {
  const QSize client = state.range(0) != 0 ? QSize(982, 760) : QSize(502, 400);
  const bool colour = state.range(1) != 0;
  std::vector<double> repaintMs(kBlocks, 0.0);
  std::vector<double> repaintCpuMs(kBlocks, 0.0);
  std::vector<double> blockMs(kBlocks, 0.0);
  double slowestMs = 0;
  // One window for all the scans, as in the program: the first scan finds the preview's memory
  // untouched, the later ones reuse it.
  Window window(way, client);
  for (auto _ : state) {
    scanner::VirtualClock clock;
    const auto events = std::filesystem::temp_directory_path() / "tessavo-bench-events";
    std::filesystem::create_directories(events);
    scansim::SimulatedDrives drives(clock, events);
    scansim::SimulatedScanner& device = drives.AddScanner('E');
    scanner::NvUSBTable table(drives, clock);
    CScanner_FreeImage controller(table, window, std::make_unique<ManualPollTimer>());
    window.Attach(controller);
    colour ? controller.SetColorMode() : controller.SetGrayMode();
    scansim::ScanOptions options;
    options.linesPerBlock = kLinesPerBlock;
    device.StartScan(A4Page(), options);
    controller.StartScan();

    const auto start = std::chrono::steady_clock::now();
    for (std::size_t block = 0; block < kBlocks; ++block) {
      const auto blockStart = std::chrono::steady_clock::now();
      if (controller.FetchDataBlock() != 1) state.SkipWithError("a block was not added");
      blockMs[block] += MsSince(blockStart);
      repaintMs[block] += window.lastMs;
      repaintCpuMs[block] += window.lastCpuMs;
      slowestMs = std::max(slowestMs, window.lastMs);
    }
    state.SetIterationTime(MsSince(start) / 1e3);
    if (controller.Height() != static_cast<int>(kHeight)) state.SkipWithError("page incomplete");
  }
  const auto perIteration = [](double value) {
    return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
  };
  const std::size_t middle = kBlocks / 2;
  state.counters["repaint_first_ms"] = perIteration(repaintMs.front());
  state.counters["repaint_middle_ms"] = perIteration(repaintMs[middle]);
  state.counters["repaint_last_ms"] = perIteration(repaintMs.back());
  state.counters["repaint_last_cpu_ms"] = perIteration(repaintCpuMs.back());
  state.counters["block_first_ms"] = perIteration(blockMs.front());
  state.counters["block_middle_ms"] = perIteration(blockMs[middle]);
  state.counters["block_last_ms"] = perIteration(blockMs.back());
  state.counters["repaint_slowest_ms"] = slowestMs;
}

void Fast(benchmark::State& state) {
  ScanWithPreview(state, Way::Fast);
}
void PlainSmooth(benchmark::State& state) {
  ScanWithPreview(state, Way::PlainSmooth);
}
void PlainBilinear(benchmark::State& state) {
  ScanWithPreview(state, Way::PlainBilinear);
}

// Args: zoomed (0: 502 x 400, 1: 982 x 760), colour (1) or grey (0).
BENCHMARK(Fast)
    ->ArgNames({"zoomed", "colour"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(PlainSmooth)
    ->ArgNames({"zoomed", "colour"})
    ->ArgsProduct({{0, 1}, {1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(PlainBilinear)
    ->ArgNames({"zoomed", "colour"})
    ->ArgsProduct({{0, 1}, {1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  // Drawing needs the application object; no window is ever shown.
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
