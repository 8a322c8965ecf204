// SPDX-License-Identifier: GPL-3.0-or-later
// The window's event loop while each command of the page runs on an A4 colour page at 300 dpi:
// the longest time the loop went without running (a 1 ms timer's largest gap, the command's own
// start on the window's thread included), through the page's workflow with the window's worker
// as in the program (Save Image of a document of ten pages as one TIFF too). Print goes through the real window offscreen, Qt's Print dialog answered at
// once (its own opening counted), to a PDF file. The preview's repaint is not included (the
// stand-in window draws nothing; preview_bench measures it).
#include "app/InterfaceResources.h"
#include "base/SettingsStore.h"
#include "scan/PollTimer.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VirtualClock.h"
#include "scansim/SimulatedDrives.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/PageFixture.h"
#include "ui/COCRPageDlg.h"
#include "ui/PageController.h"
#include "ui/RecognitionWorker.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

namespace fs = std::filesystem;
using tessavo::PageController;
constexpr int kEnglish = 9; // the interface language's module

class NoPoll final : public tessavo::PollTimer {
public:
  void Start(std::chrono::milliseconds, std::function<void()>) override {}
  void Stop() override {}
  bool IsRunning() const override { return false; }
};

// The longest gap between turns of the window's event loop while `command` starts and then, with
// the loop running, until `busy` is false; in milliseconds.
double LongestStall(const std::function<void()>& command, const std::function<bool()>& busy) {
  QElapsedTimer clock;
  qint64 last = 0;
  qint64 longest = 0;
  const auto mark = [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, now - last);
    last = now;
  };
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, mark);
  clock.start();
  tick.start();
  command();
  mark();
  while (busy()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    mark();
  }
  return static_cast<double>(longest) / 1e6;
}

// Runs the event loop until the page's worker is done (an opened picture shown).
void WaitForWorker(const PageController& page) {
  while (page.Working()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// An A4 colour page at 300 dpi: a colour ground with text, so that its files are of a scan's size.
const fs::path& A4Picture() {
  static const tessavo::test::TempDir folder;
  static const fs::path file = [&] {
    QImage page(2480, 3508, QImage::Format_RGB888);
    for (int y = 0; y < page.height(); ++y) {
      auto* row = page.scanLine(y);
      for (int x = 0; x < page.width(); ++x) {
        row[3 * x] = static_cast<std::uint8_t>(200 + (x * 7 + y * 3) % 50);
        row[3 * x + 1] = static_cast<std::uint8_t>(190 + (x * 13 + y) % 60);
        row[3 * x + 2] = static_cast<std::uint8_t>(180 + (x + y * 11) % 70);
      }
    }
    QPainter painter(&page);
    QFont font = painter.font();
    font.setPixelSize(42);
    painter.setFont(font);
    for (int line = 0; line < 60; ++line)
      painter.drawText(200, 200 + line * 52,
                       QStringLiteral("Line %1 of an A4 colour page, as a scanner gives it").arg(line));
    painter.end();
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    const fs::path path = folder / "a4.png";
    page.save(QString::fromStdString(path.string()));
    return path;
  }();
  return file;
}

// The page's workflow with the window's worker, a stand-in for the window's widgets and an A4
// colour page loaded (`pages` times: a document of that many).
struct Workflow {
  explicit Workflow(int pages = 1) : table(drives, clock) {
    resources.LoadLanguageModule(kEnglish);
    page = std::make_unique<PageController>(
        tessavo::PageDependencies{settings, resources, table,
                                  QString::fromStdString((dir / "work").string()), QString(),
                                  QString(), std::make_unique<NoPoll>(), nullptr,
                                  std::make_unique<tessavo::RecognitionWorker>()},
        ui);
    page->OnInitDialog();
    for (int n = 0; n < pages; ++n) Load();
    page->SetPreviewGeometry(5.0f, QRect(0, 0, 496, 702));
  }
  // The picture is read on the worker: the load is done once its completion has come.
  void Load() {
    page->LoadPicture(QString::fromStdString(A4Picture().string()));
    WaitForWorker(*page);
  }
  double Stall(const std::function<void()>& command) {
    return LongestStall(command, [this] { return page->Working(); });
  }

  tessavo::test::TempDir dir;
  tessavo::scanner::VirtualClock clock;
  tessavo::scansim::SimulatedDrives drives{clock, dir.Path()};
  tessavo::scanner::NvUSBTable table;
  tessavo::MemorySettingsStore settings;
  tessavo::InterfaceResources resources{QCoreApplication::applicationDirPath(), QLocale::c()};
  tessavo::test::RecordingUi ui;
  std::unique_ptr<PageController> page;
};

void Report(benchmark::State& state, double worst, const tessavo::test::RecordingUi& ui) {
  if (!ui.messages.isEmpty()) state.SkipWithError(qPrintable(ui.messages.join('\n')));
  state.counters["longest_stall_ms"] = worst;
}

void SaveImage(benchmark::State& state, const char* name) {
  Workflow flow;
  double worst = 0;
  for (auto _ : state) {
    flow.ui.savePath = QString::fromStdString((flow.dir / name).string());
    worst = std::max(worst, flow.Stall([&] { flow.page->OnSaveImage(); }));
  }
  Report(state, worst, flow.ui);
}
BENCHMARK_CAPTURE(SaveImage, png, "page.png")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SaveImage, jpeg, "page.jpg")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(SaveImage, tiff, "page.tif")->Unit(benchmark::kMillisecond)->Iterations(3);

// Save Image as TIFF of a document of ten A4 colour pages: every page into one file.
void SaveDocumentTiff(benchmark::State& state) {
  Workflow flow(10);
  double worst = 0;
  for (auto _ : state) {
    flow.ui.savePath = QString::fromStdString((flow.dir / "document.tif").string());
    worst = std::max(worst, flow.Stall([&] { flow.page->OnSaveImage(); }));
  }
  Report(state, worst, flow.ui);
}
BENCHMARK(SaveDocumentTiff)->Unit(benchmark::kMillisecond)->Iterations(2);

// Download: an A4 colour picture opened and decoded.
void Download(benchmark::State& state) {
  Workflow flow(0);
  double worst = 0;
  for (auto _ : state) worst = std::max(worst, flow.Stall([&] { flow.Load(); }));
  Report(state, worst, flow.ui);
}
BENCHMARK(Download)->Unit(benchmark::kMillisecond)->Iterations(3);

// A page switch in a document of ten A4 colour pages: the page read back and decoded.
void PageSwitch(benchmark::State& state) {
  Workflow flow(10);
  double worst = 0;
  int next = 0;
  for (auto _ : state) {
    next = (next + 3) % 10;
    worst = std::max(worst, flow.Stall([&] { flow.page->OnChoosePage(next); }));
  }
  Report(state, worst, flow.ui);
}
BENCHMARK(PageSwitch)->Unit(benchmark::kMillisecond)->Iterations(5);

void Edit(benchmark::State& state, void (PageController::*command)()) {
  Workflow flow;
  double worst = 0;
  for (auto _ : state) worst = std::max(worst, flow.Stall([&] { (flow.page.get()->*command)(); }));
  Report(state, worst, flow.ui);
}
BENCHMARK_CAPTURE(Edit, rotate, &PageController::OnRotateRight)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(Edit, flip, &PageController::OnFlip)->Unit(benchmark::kMillisecond)->Iterations(3);

void Trim(benchmark::State& state) {
  Workflow flow;
  double worst = 0;
  for (auto _ : state) {
    flow.page->OnTrim();
    flow.page->OnTrimPress(QPoint(10, 10));
    flow.page->OnTrimDrag(QPoint(480, 690), QSize(496, 702));
    worst = std::max(worst, flow.Stall([&] { flow.page->OnTrim(); }));
    state.PauseTiming();
    flow.page->OnUndo();
    state.ResumeTiming();
  }
  Report(state, worst, flow.ui);
}
BENCHMARK(Trim)->Unit(benchmark::kMillisecond)->Iterations(3);

// Undo of a turn and of a trim (the trim's picture given back).
void Undo(benchmark::State& state) {
  Workflow flow;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    flow.page->OnRotateRight();
    flow.page->OnTrim();
    flow.page->OnTrimPress(QPoint(10, 10));
    flow.page->OnTrimDrag(QPoint(480, 690), QSize(496, 702));
    flow.page->OnTrim();
    state.ResumeTiming();
    worst = std::max(worst, flow.Stall([&] { flow.page->OnUndo(); }));
    worst = std::max(worst, flow.Stall([&] { flow.page->OnUndo(); }));
  }
  Report(state, worst, flow.ui);
}
BENCHMARK(Undo)->Unit(benchmark::kMillisecond)->Iterations(3);

// Print through the real window offscreen, `pages` A4 colour pages to a PDF file.
void Print(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  tessavo::test::TempDir dir;
  tessavo::scanner::VirtualClock clock;
  tessavo::scansim::SimulatedDrives drives(clock, dir.Path());
  tessavo::scanner::NvUSBTable table(drives, clock);
  tessavo::MemorySettingsStore settings;
  tessavo::InterfaceResources resources(QCoreApplication::applicationDirPath(), QLocale::c());
  resources.LoadLanguageModule(kEnglish);
  tessavo::COCRPageDlg window(
      tessavo::MainPageContext{settings, resources, QString::fromStdString((dir / "work").string()),
                               QString(), QString()},
      table, std::make_unique<NoPoll>(), {}, std::make_unique<tessavo::RecognitionWorker>());
  for (int n = 0; n < pages; ++n) {
    window.Controller().LoadPicture(QString::fromStdString(A4Picture().string()));
    WaitForWorker(window.Controller());
  }
  const QString pdf = QString::fromStdString((dir / "printed.pdf").string());
  // Answers the Print dialog as soon as it is up: print to the PDF file.
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    if (printers == nullptr || name == nullptr) return;
    printers->setCurrentIndex(printers->count() - 1);
    name->setText(pdf);
    dialog->accept();
  });
  answer.start(2);
  double worst = 0;
  for (auto _ : state) {
    worst = std::max(worst, LongestStall([&] { window.Controller().OnPrintImage(); },
                                         [&] { return window.Controller().Working(); }));
  }
  state.counters["longest_stall_ms"] = worst;
  state.counters["pdf_MB"] = static_cast<double>(fs::file_size(dir / "printed.pdf")) / 1e6;
}
BENCHMARK(Print)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
