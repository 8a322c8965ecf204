// SPDX-License-Identifier: GPL-3.0-or-later
// Copy Text after a scan over the simulated scanner, the way a user works: the scan ends, the
// user reads the page for a few seconds while the window recognises it in the background, then
// presses Copy Text. Measures the time from the press to the text on the clipboard (the goal is
// at most 0.3 s), and how long after the scan's end the background had the page read. The
// recognition and the document run on threads as in the program.
#include "app/InterfaceResources.h"
#include "base/SettingsStore.h"
#include "ocr/RecognitionCache.h"
#include "scan/PollTimer.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VirtualClock.h"
#include "scansim/ScanPicture.h"
#include "scansim/SimulatedDrives.h"
#include "tests/support/PageRenderer.h"
#include "tests/ui/PageFixture.h"
#include "tests/support/TestSupport.h"
#include "ui/BackgroundRecognition.h"
#include "ui/PageController.h"
#include "ui/PageUi.h"
#include "ui/RecognitionWorker.h"

#include <malloc.h>

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

namespace fs = std::filesystem;

// `background`: the pages read as they come, as in the program; false: read when Copy Text asks.
void CopyAfterScan(benchmark::State& state, bool background) {
  tessavo::test::TempDir dir;
  // A page of text as wide as the scanner's window, scanned at 300 dpi in colour.
  tessavo::test::PageSpec spec;
  for (int n = 0; n < 30; ++n)
    spec.lines.push_back("Line " + std::to_string(n) + " of a letter slid under the scanner");
  spec.pointSize = 11;
  spec.width = 2480;
  spec.height = 1800;
  const fs::path file = dir / "page.png";
  tessavo::test::RenderPage(spec, file);
  std::string error;
  const std::optional<tessavo::scansim::ScanPicture> picture =
      tessavo::scansim::ScanPicture::Load(file.string(), error);
  if (!picture) {
    state.SkipWithError(error.c_str());
    return;
  }

  tessavo::scanner::VirtualClock clock;
  tessavo::scansim::SimulatedDrives drives(clock, dir.Path());
  drives.AddScanner('E');
  tessavo::scanner::NvUSBTable table(drives, clock);
  tessavo::MemorySettingsStore settings;
  tessavo::InterfaceResources resources(QCoreApplication::applicationDirPath(), QLocale::c());
  resources.LoadLanguageModule(9);
  tessavo::test::RecordingUi ui;
  auto timer = std::make_unique<tessavo::ManualPollTimer>();
  tessavo::ManualPollTimer& poll = *timer;
  tessavo::PageController page(
      tessavo::PageDependencies{settings, resources, table,
                                QString::fromStdString((dir / "work").string()), QString(),
                                QString(), std::move(timer), nullptr,
                                std::make_unique<tessavo::RecognitionWorker>(), QString(),
                                background ? tessavo::DefaultRecognitionJobs() : 0U},
      ui);
  page.OnInitDialog();

  double copyWorst = 0, readWorst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ui.clipboardText.reset();
    drives.Scanner('E')->StartScan(*picture);
    page.OnScanTimer();
    while (drives.Scanner('E')->Scanning()) poll.Fire();
    QElapsedTimer sinceScan;
    sinceScan.start();
    page.OnScanTimer(); // the scan's end: the page is cleaned, kept and queued
    // The user reads the page meanwhile.
    if (page.Background()) page.Background()->WaitIdle();
    readWorst = std::max(readWorst, static_cast<double>(sinceScan.nsecsElapsed()) / 1e9);
    QElapsedTimer copy;
    copy.start();
    page.OnPasteText();
    while (page.Working()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double copied = static_cast<double>(copy.nsecsElapsed()) / 1e9;
    copyWorst = std::max(copyWorst, copied);
    state.SetIterationTime(copied);
    if (!ui.clipboardText || !ui.clipboardText->contains(QStringLiteral("slid under"))) {
      state.SkipWithError(ui.clipboardText ? "the clipboard holds another text"
                                       : qPrintable(ui.messages.join('\n')));
      break;
    }
    // One page at a time, as a user copying page after page.
    page.OnRemovePage(0);
    state.ResumeTiming();
  }
  // What a kept result costs: the heap in use with the results kept and without them.
  const std::size_t kept = page.Recognitions().Size();
  const auto inUse = [] { return static_cast<double>(mallinfo2().uordblks); };
  const double withResults = inUse();
  page.Recognitions().Clear();
  if (kept > 0) state.counters["bytes_per_kept_result"] = (withResults - inUse()) / static_cast<double>(kept);
  state.counters["copy_worst_s"] = copyWorst;
  state.counters["read_after_scan_worst_s"] = readWorst;
  state.counters["recognitions"] = page.RecognitionsRun();
}
BENCHMARK_CAPTURE(CopyAfterScan, background, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(CopyAfterScan, at_copy, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
