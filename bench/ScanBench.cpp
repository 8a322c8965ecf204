// SPDX-License-Identifier: GPL-3.0-or-later
// The cost of turning a scan into the live page: an A4 page at 300 dpi (2480 x 3508), colour and
// grey, through the in-process simulated scanner in blocks of 64 lines. Reports the time of the
// block fetch for the first, middle and last blocks, the whole scan, and the memory the scan
// added at its peak, for the incremental page and for the page rebuilt whole every block.

#include "bench/A4Page.h"
#include "scan/CScanner_FreeImage.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VirtualClock.h"
#include "scansim/SimulatedDrives.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace tessavo;

using bench::A4Page;
using bench::kHeight;
using bench::kLinesPerBlock;
using bench::kWidth;

class NoRepaint final : public PageObserver {
public:
  void OnPageChanged(const PageUpdate&) override {}
};

// Resident memory of the process, in KiB: its peak since the last reset, or now.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0)
      return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
  }
  return 0;
}

void ResetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double Milliseconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// Processor time of this thread in milliseconds: what a block costs, whatever else the machine
// runs at the same time.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void ScanA4(benchmark::State& state, bool colour, PageAssembly assembly) {
  const auto& picture = A4Page();
  const std::size_t blocks = (kHeight + kLinesPerBlock - 1) / kLinesPerBlock;
  std::vector<double> blockMs(blocks, 0.0);
  std::vector<double> blockCpuMs(blocks, 0.0);
  double addedKiB = 0;
  for (auto _ : state) {
    scanner::VirtualClock clock;
    const auto events = std::filesystem::temp_directory_path() / "tessavo-bench-events";
    std::filesystem::create_directories(events);
    scansim::SimulatedDrives drives(clock, events);
    scansim::SimulatedScanner& device = drives.AddScanner('E');
    scanner::NvUSBTable table(drives, clock);
    NoRepaint page;
    CScanner_FreeImage controller(table, page, std::make_unique<ManualPollTimer>(), assembly);
    colour ? controller.SetColorMode() : controller.SetGrayMode();
    scansim::ScanOptions options;
    options.linesPerBlock = kLinesPerBlock;
    device.StartScan(picture, options);
    controller.StartScan();

    ResetPeakMemory();
    const long before = StatusKiB("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t block = 0; block < blocks; ++block) {
      const auto blockStart = std::chrono::steady_clock::now();
      const double cpuStart = ThreadCpuMs();
      if (controller.FetchDataBlock() != 1) state.SkipWithError("a block was not added");
      blockCpuMs[block] += ThreadCpuMs() - cpuStart;
      blockMs[block] += Milliseconds(std::chrono::steady_clock::now() - blockStart);
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    addedKiB += static_cast<double>(StatusKiB("VmHWM:") - before);
    if (controller.Height() != static_cast<int>(kHeight)) state.SkipWithError("page incomplete");
  }
  const auto perIteration = [&state](double value) {
    return benchmark::Counter(value, benchmark::Counter::kAvgIterations);
  };
  state.counters["first_ms"] = perIteration(blockMs.front());
  state.counters["middle_ms"] = perIteration(blockMs[blocks / 2]);
  state.counters["last_ms"] = perIteration(blockMs.back());
  state.counters["last_cpu_ms"] = perIteration(blockCpuMs.back());
  double totalCpu = 0;
  for (const double ms : blockCpuMs) totalCpu += ms;
  state.counters["total_cpu_ms"] = perIteration(totalCpu);
  state.counters["peak_added_MiB"] = perIteration(addedKiB / 1024.0);
}

void Incremental(benchmark::State& state) {
  ScanA4(state, state.range(0) != 0, PageAssembly::Incremental);
}
void Rebuild(benchmark::State& state) {
  ScanA4(state, state.range(0) != 0, PageAssembly::Rebuild);
}

// range(0): 1 colour, 0 grey.
BENCHMARK(Incremental)
    ->ArgName("colour")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(Rebuild)
    ->ArgName("colour")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
