// SPDX-License-Identifier: GPL-3.0-or-later
// The window's event loop while Word recognises and writes an A4 page at 300 dpi: the longest
// time the loop went without running (a 1 ms timer's largest gap, the command's own start on the
// window's thread included). The recognition runs on the window's worker thread as in the program.
#include "app/InterfaceResources.h"
#include "base/SettingsStore.h"
#include "scan/PollTimer.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VirtualClock.h"
#include "scansim/SimulatedDrives.h"
#include "tests/support/PageRenderer.h"
#include "tests/ui/PageFixture.h"
#include "tests/support/TestSupport.h"
#include "ui/PageController.h"
#include "ui/PageUi.h"
#include "ui/RecognitionWorker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

namespace fs = std::filesystem;

class NoPoll final : public tessavo::PollTimer {
public:
  void Start(std::chrono::milliseconds, std::function<void()>) override {}
  void Stop() override {}
  bool IsRunning() const override { return false; }
};

// `onWorker`: the window's worker thread, as the program runs; false: inline on the window's
// thread, as every output command ran before the worker.
void WordStall(benchmark::State& state, bool onWorker) {
  tessavo::test::TempDir dir;
  tessavo::test::PageSpec spec;
  for (int n = 0; n < 60; ++n)
    spec.lines.push_back("Line " + std::to_string(n) + " of an A4 page read while the window runs");
  spec.pointSize = 11;
  spec.width = 2480;
  spec.height = 3508;
  const fs::path picture = dir / "a4.png";
  tessavo::test::RenderPage(spec, picture);

  tessavo::scanner::VirtualClock clock;
  tessavo::scansim::SimulatedDrives drives(clock, dir.Path());
  tessavo::scanner::NvUSBTable table(drives, clock);
  tessavo::MemorySettingsStore settings;
  tessavo::InterfaceResources resources(QCoreApplication::applicationDirPath(), QLocale::c());
  resources.LoadLanguageModule(9);
  tessavo::test::RecordingUi ui;
  ui.savePath = QString::fromStdString((dir / "Report.docx").string());
  tessavo::PageController page(
      tessavo::PageDependencies{settings, resources, table,
                                QString::fromStdString((dir / "work").string()), QString(),
                                QString(), std::make_unique<NoPoll>(), nullptr,
                                onWorker ? std::unique_ptr<tessavo::BackgroundWork>(
                                               std::make_unique<tessavo::RecognitionWorker>())
                                         : nullptr},
      ui);
  page.OnInitDialog();
  page.LoadPicture(QString::fromStdString(picture.string()));

  double worst = 0;
  for (auto _ : state) {
    page.OnPageChanged({}); // another page to the recognition: nothing is reused
    QElapsedTimer clockOfLoop;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clockOfLoop.nsecsElapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    clockOfLoop.start();
    tick.start();
    page.OnWord(); // its start on the window's thread counts as the loop standing still
    {
      const qint64 now = clockOfLoop.nsecsElapsed();
      longest = std::max(longest, now - last);
      last = now;
    }
    while (page.Working()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    tick.stop();
    worst = std::max(worst, static_cast<double>(longest) / 1e6);
    state.SetIterationTime(static_cast<double>(clockOfLoop.nsecsElapsed()) / 1e9);
  }
  if (!ui.messages.isEmpty()) state.SkipWithError(qPrintable(ui.messages.join('\n')));
  state.counters["longest_stall_ms"] = worst;
}
BENCHMARK_CAPTURE(WordStall, worker, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(WordStall, inline, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
