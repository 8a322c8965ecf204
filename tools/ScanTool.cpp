// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ScanTool.h"

#include "base/FileTarget.h"
#include "base/SettingsStore.h"
#include "base/StoredSettings.h"
#include "page/PictureFiles.h"
#include "scan/ScanSession.h"
#include "scan/StatusWatch.h"
#include "scanner/Clock.h"
#include "scanner/DriveSystem.h"
#include "scanner/DriveWalk.h"
#include "scanner/NvUSBTable.h"
#include "scanner/VendorCommands.h"
#include "tools/ScannerAccess.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <ostream>

namespace tessavo::tools {
namespace {

using std::chrono::milliseconds;

constexpr const char* kUsage =
    "Usage: tessavo-scan -o FILE [--grey|--colour] [--timeout SECONDS]\n"
    "       sudo tessavo-scan --grant-access\n"
    "Waits for a page to be scanned on the handheld scanner and writes it to FILE.\n"
    "\n"
    "  -o, --output FILE    picture to write; its extension gives the type:\n"
    "                       .bmp, .jpg or .jpeg, .png, .tif or .tiff\n"
    "  --grey, --colour     scan in grey or in colour (default: the program's scan colour\n"
    "                       setting; colour when there is none)\n"
    "  --timeout SECONDS    how long the whole run may take, finding the scanner and\n"
    "                       waiting for it included; it ends at most a second later\n"
    "                       (default 120)\n"
    "  --grant-access       run once as root with the scanner plugged in: finds the scanner,\n"
    "                       writes a udev rule for its USB ids to\n"
    "                       /etc/udev/rules.d/70-tessavo-scanner.rules and reloads udev, so\n"
    "                       that the user at the seat may use the scanner without root\n"
    "  -h, --help           show this help\n"
    "\n"
    "Exit status: 0 written (or access granted), 2 wrong usage, 3 no scanner (or it went away\n"
    "before the scan), 4 no scan started in time, 5 the scan gave no page or only part of one\n"
    "(lines were lost on the way, the scanner stopped answering, or the scan did not end in\n"
    "time: the lines received are written), or the file could not be written, 6 access could\n"
    "not be granted, 1 any other error (the message says which).\n";

constexpr milliseconds kStatusPeriod{100}; // how often the window asks whether a scan runs
constexpr milliseconds kPollPeriod{10};
// A scanner that has not answered a status request for this long is gone.
constexpr milliseconds kGoneAfter{3000};
// Past the limit, the requests under way get this long to end; then the link gives up.
constexpr milliseconds kLastRequests{1000};
using page::PictureFormat;

// An unset `colour` means that neither flag was given and the stored setting decides; if both were
// given, the later one wins.
struct Options {
  std::string output;
  PictureFormat format = PictureFormat::Png;
  std::optional<bool> colour;
  milliseconds timeout{120000};
  bool help = false;
  bool grantAccess = false;
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Goes by the name alone, in any letter case: "page.JPG" gives Jpeg. A file called just ".png" has
// no extension by the rules of std::filesystem and is refused.
std::optional<PictureFormat> FormatOf(const std::string& path) {
  const std::string extension = Lower(std::filesystem::path(path).extension().string());
  if (extension == ".bmp") return PictureFormat::Bmp;
  if (extension == ".jpg" || extension == ".jpeg") return PictureFormat::Jpeg;
  if (extension == ".png") return PictureFormat::Png;
  if (extension == ".tif" || extension == ".tiff") return PictureFormat::Tiff;
  return std::nullopt;
}

// Parses the command line; an error text, or nothing with `options` filled.
std::optional<std::string> Parse(const std::vector<std::string>& arguments, Options& options) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    // Only noted here: parsing goes on, so an unknown argument later in the line is still an
    // error.
    if (argument == "-h" || argument == "--help") {
      options.help = true;
    } else if (argument == "-o" || argument == "--output") {
      if (!hasValue) return "option " + argument + " needs a file name";
      options.output = arguments[++i];
    } else if (argument == "--grey" || argument == "--gray") {
      options.colour = false;
    } else if (argument == "--colour" || argument == "--color") {
      options.colour = true;
    } else if (argument == "--grant-access") {
      options.grantAccess = true;
    } else if (argument == "--timeout") {
      if (!hasValue) return "option --timeout needs a number of seconds";
      const std::string& text = arguments[++i];
      double seconds = 0;
      // from_chars ignores the locale, so the decimal sign is always a point. The whole text must
      // be used up, which refuses "5s". It also accepts "nan", which would slip through both range
      // comparisons, hence isfinite.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
      if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds) ||
          seconds < 0 || seconds > 86400)
        return "--timeout wants seconds from 0 to 86400, not \"" + text + "\"";
      // Fractions of a millisecond are cut off: "1.5" gives 1500 ms, "0.0015" gives 1 ms.
      options.timeout = milliseconds(static_cast<std::int64_t>(seconds * 1000));
    } else {
      return "unknown argument \"" + argument + "\"";
    }
  }
  // Comes before the checks below, so that help needs no output file and wins over --grant-access.
  if (options.help) return std::nullopt;
  if (options.grantAccess) {
    if (arguments.size() != 1) return "--grant-access goes alone";
    return std::nullopt;
  }
  if (options.output.empty()) return "no output file given (-o FILE)";
  const auto format = FormatOf(options.output);
  if (!format)
    return "cannot tell the picture type of \"" + options.output +
           "\": use .bmp, .jpg, .jpeg, .png, .tif or .tiff";
  options.format = *format;
  return std::nullopt;
}

// Keeps the page the session makes and reports its growth on the error stream, a line per block.
class ScannedPage final : public scan::ScanSessionOwner {
public:
  explicit ScannedPage(std::ostream& err) : err_(err) {}
  void OnBlockAssembled(page::PagePicture picture, int) override {
    page = std::move(picture);
    if (!reporting_ || page.Height() == lastHeight_) return;
    lastHeight_ = page.Height();
    err_ << "tessavo-scan: " << lastHeight_ << " lines received\n" << std::flush;
  }
  void OnLinesDropped() override { page = {}; }
  void Report(bool on) { reporting_ = on; }

  page::PagePicture page;

private:
  std::ostream& err_;
  bool reporting_ = false;
  int lastHeight_ = 0;
};

// Why the file cannot be written there, checked before the user scans; nothing when it can.
std::optional<std::string> UnwritableReason(const std::string& path) {
  // A FIFO or a device is written into where it is; its folder is not touched.
  if (files::KindOfTarget(path) == files::TargetKind::Special) {
    if (::access(path.c_str(), W_OK) != 0) return "no permission to write into it";
    return std::nullopt;
  }
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) return "its folder does not exist";
  if (::access(folder.c_str(), W_OK) != 0) return "its folder is not writable";
  if (std::filesystem::is_directory(path, error)) return "it is a folder";
  return std::nullopt;
}

int Scan(const std::vector<std::string>& arguments, const ScanToolContext& context) {
  Options options;
  if (const auto error = Parse(arguments, options)) {
    context.err << "tessavo-scan: " << *error << "\n" << kUsage;
    return kScanUsage;
  }
  if (options.help) {
    context.out << kUsage;
    return kScanWritten;
  }
  if (options.grantAccess) {
    if (context.access == nullptr) {
      context.err << "tessavo-scan: --grant-access works on the machine's own drives, not on "
                     "simulated ones (unset TESSAVO_SCANSIM)\n";
      return kScanAccessNotGranted;
    }
    return GrantScannerAccess(context.drives, *context.access, context.err);
  }
  if (const auto reason = UnwritableReason(options.output)) {
    context.err << "tessavo-scan: cannot write " << options.output << ": " << *reason << "\n";
    return kScanNoPage;
  }

  // The limit holds for the whole run: the link's own waits (another program's service, one that
  // never finishes, requests left unanswered) end by it too, with a moment more for the requests
  // under way then.
  const milliseconds deadline = context.clock.Now() + options.timeout;
  scanner::NvUSBTable table(context.drives, context.clock);
  table.SetDeadline(deadline + kLastRequests);
  // The tool's own pauses never reach past the limit.
  const auto pause = [&](milliseconds duration) {
    const milliseconds left = deadline - context.clock.Now();
    if (left > milliseconds(0)) context.clock.Sleep(std::min(duration, left));
  };
  ScannedPage scanned(context.err);
  auto ownTimer = std::make_unique<ManualPollTimer>();
  ManualPollTimer& timer = *ownTimer;
  scan::ScanSession scanner(table, scanned, std::move(ownTimer), PageAssembly::Incremental,
                            nullptr);
  scanner.Reset();
  const int slot = scanner.Slot();
  if (slot == 0) {
    ReportUnopenedDrives(context.drives, true, context.err);
    context.err << "tessavo-scan: no scanner found\n";
    return kScanNoScanner;
  }

  const bool colour = options.colour.value_or(
      context.settings == nullptr ||
      context.settings->GetProfileInt(kSettingsSection, settings::kScanColor, 1) == 1);
  if (colour) {
    scanner.SetColorMode();
  } else {
    scanner.SetGrayMode();
  }
  scanner.SetDpiLow();

  context.err << "tessavo-scan: scanner on drive " << scanner::LetterOfSlot(slot)
              << ", waiting for a " << (colour ? "colour" : "grey")
              << " scan; slide the scanner over the page\n"
              << std::flush;
  scan::StatusWatch watch(kGoneAfter);
  watch.Restart(context.clock.Now());
  // The session's runner is inline: each answer is in when Ask returns.
  std::optional<std::uint32_t> status;
  const auto answered = [&status](std::optional<std::uint32_t> answer) { status = answer; };
  for (;;) {
    watch.Ask(scanner, answered);
    const milliseconds now = context.clock.Now();
    const scan::StatusWatch::Seen seen = watch.Note(status, now);
    if (seen == scan::StatusWatch::Seen::Scanning) break;
    // Checked first: a scanner busy with another program, or silent, until the limit has not
    // been seen to go away.
    if (now >= deadline) {
      context.err << "tessavo-scan: no scan started within "
                  << static_cast<double>(options.timeout.count()) / 1000 << " seconds";
      if (!status) context.err << "; the scanner did not answer (another program may be using it)";
      context.err << "\n";
      return kScanNotStarted;
    }
    if (seen == scan::StatusWatch::Seen::Gone) {
      context.err << "tessavo-scan: the scanner went away before the scan started\n";
      return kScanNoScanner;
    }
    pause(kStatusPeriod);
  }

  scanner.DropLines();
  scanned.page = {};
  if (!scanner.StartScan()) {
    context.err << "tessavo-scan: the scanner went away\n";
    return kScanNoScanner;
  }
  scanned.Report(true);
  watch.Restart(context.clock.Now());
  milliseconds nextStatus = context.clock.Now() + kStatusPeriod;
  // Why the scan ended before the scanner said it was over; the page is then only part of one.
  const char* cutShort = nullptr;
  while (!scanner.Done()) {
    if (context.clock.Now() >= deadline) {
      cutShort = "the scan did not end in time";
      context.err << "tessavo-scan: the scan did not end within "
                  << static_cast<double>(options.timeout.count()) / 1000 << " seconds\n";
      break;
    }
    timer.Fire();
    pause(kPollPeriod);
    // The poll ends itself when the scanner reports the scan over; a scanner that stopped
    // answering altogether ends it here.
    const milliseconds now = context.clock.Now();
    if (now < nextStatus) continue;
    nextStatus = now + kStatusPeriod;
    watch.Ask(scanner, answered);
    if (watch.Note(status, now) == scan::StatusWatch::Seen::Gone) {
      cutShort = "the scanner stopped answering";
      context.err << "tessavo-scan: the scanner stopped answering\n";
      break;
    }
  }
  scanned.Report(false);
  // A block that never reached the page leaves a gap in it: the page is only part of one too.
  std::string partial = cutShort != nullptr ? cutShort : "";
  if (scanner.LinesLost())
    partial += std::string(partial.empty() ? "" : "; ") +
               "lines were lost on the way from the scanner (a block did not arrive whole)";

  page::PagePicture& page = scanned.page;
  if (page.Empty()) {
    context.err << "tessavo-scan: the scan ended without a page\n";
    return kScanNoPage;
  }
  // The page is stretched by the factors the scanner sent with it before it is written; factors
  // that make no page (0, say) lose it, which is the scanner's fault, not the file's.
  const float xScale = page.XScale();
  const float yScale = page.YScale();
  const int width = page.Width();
  const int height = page.Height();
  page.ApplyPendingScale();
  if (page.Empty()) {
    context.err << "tessavo-scan: the scanner sent a stretch factor of " << xScale << " x "
                << yScale << " for the page of " << width << " x " << height
                << " pixels, which leaves no page to write\n";
    return kScanNoPage;
  }
  if (!page::SavePicture(page, options.output, options.format)) {
    context.err << "tessavo-scan: cannot write " << options.output << "\n";
    return kScanNoPage;
  }
  context.err << "tessavo-scan: wrote " << (partial.empty() ? "" : "a partial page to ")
              << options.output << " (" << page.Width() << " x " << page.Height() << " pixels, "
              << (page.BitsPerPixel() == 8 ? "grey" : "colour") << ", 300 dpi)";
  if (!partial.empty()) {
    context.err << "; it is only part of the page: " << partial << "\n";
    return kScanNoPage;
  }
  context.err << "\n";
  return kScanWritten;
}

} // namespace

// Nothing derived from std::exception, nor anything else thrown, leaves this function; both
// handlers fall through to kScanFailed.
int RunScanTool(const std::vector<std::string>& arguments, const ScanToolContext& context) {
  try {
    return Scan(arguments, context);
  } catch (const std::exception& error) {
    context.err << "tessavo-scan: " << error.what() << "\n";
  } catch (...) {
    context.err << "tessavo-scan: an unknown error\n";
  }
  return kScanFailed;
}

} // namespace tessavo::tools
