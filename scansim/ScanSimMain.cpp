// SPDX-License-Identifier: GPL-3.0-or-later
// tessavo-scansim: a simulated scanner on a Unix socket, scanning picture files.
#include "scanner/SystemClock.h"
#include "scansim/HandPass.h"
#include "scansim/ScanPicture.h"
#include "scansim/ScanSimServer.h"
#include "scansim/SimulatedScanner.h"
#include "scansim/client/SocketDrives.h"
#include "scansim/usbip/UsbIpService.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {

using namespace tessavo;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitPicture = 3;
constexpr int kExitServe = 4;

constexpr const char* kUsage =
    "Usage: tessavo-scansim (--dir DIR [--drive LETTER] | --usbip [ADDRESS:]PORT)\n"
    "                       [--firmware TEXT]\n"
    "                       [--lines-per-block N] [--delay MS] [--card DIR] [--loop]\n"
    "                       [--finish-after N] [HAND...] [FAULT...] PICTURE...\n"
    "\n"
    "Serves a simulated scanner as drive LETTER (default E) on the Unix socket DIR/LETTER.\n"
    "Programs started with TESSAVO_SCANSIM=DIR see it instead of the real drives.\n"
    "With --usbip it is a USB device on the USB/IP wire instead, bus id 1-1, which\n"
    "\"usbip attach\" hands to the kernel: the machine then has a removable disk whose\n"
    "medium is the card.\n"
    "\n"
    "  --dir DIR              folder of the drives' sockets (created when missing)\n"
    "  --drive LETTER         drive letter A to Z (default E)\n"
    "  --usbip [ADDRESS:]PORT serve as a USB/IP device on TCP PORT of ADDRESS (default\n"
    "                         127.0.0.1; an IPv6 address in brackets)\n"
    "  --firmware TEXT        firmware date text (default \"2015/01/01 V1.03\"); dates before\n"
    "                         2014/05/20 send the older 44-byte block header\n"
    "  --lines-per-block N    picture lines per data block (default 64)\n"
    "  --delay MS             wait after the host's first status query, and between scans,\n"
    "                         before the next picture is scanned (default 1000)\n"
    "  --card DIR             folder that stands for the scanner's memory card (with\n"
    "                         --usbip, copied onto the disk's FAT medium; none: no medium)\n"
    "  --loop                 start again with the first picture after the last\n"
    "  --finish-after N       finish queries that report a command still running (default 0;\n"
    "                         each one costs the host a 10 or 100 ms pause)\n"
    "  --help                 this text\n"
    "\n"
    "A hand, for scans as a person makes them (any of these scans each picture by hand;\n"
    "lengths in the picture's pixels):\n"
    "  --hand-seed N          the desk's grain and the wobble's phase (default 1)\n"
    "  --hand-angle DEG       the scanner's tilt against the page at the start (-10 to 10)\n"
    "  --hand-drift DEG       how far the tilt turns by the end of the pass (-10 to 10)\n"
    "  --hand-curve DEG       a bow in the path: the tilt swings this far and back (-5 to 5)\n"
    "  --hand-speed F         speed left uneven by up to F (0 to 0.15): rows stretched and\n"
    "                         squeezed\n"
    "  --hand-desk N          rows of desk before and after the page, and columns beside it\n"
    "  --hand-cover FROM,TO   the part of the page's width the pass covers (fractions 0 to 1)\n"
    "  --hand-second OVERLAP  a second pass over the other side of the page, overlapping the\n"
    "                         first by OVERLAP of its width: each picture gives two scans\n"
    "\n"
    "Faults, for testing what the programs make of a scanner that misbehaves (a block N\n"
    "counts the blocks of each scan from 1):\n"
    "  --hold-service         hold the drive's service lock file for as long as this runs,\n"
    "                         as another program that took it and hung would\n"
    "  --stuck-lock           the scanner's own service lock is held for good: it can be\n"
    "                         neither taken nor unlocked\n"
    "  --never-finish         the scanner never reports a command finished\n"
    "  --no-answer            the scanner answers detection, then stops answering at the\n"
    "                         first status query: every request times out\n"
    "  --stall-after N        the scanner stops answering when asked for the block after\n"
    "                         block N, in the middle of the scan\n"
    "  --silent-for MS        with --no-answer or --stall-after: answer again after MS\n"
    "                         milliseconds (default: never)\n"
    "  --drop-block N         block N is lost on the way: its memory read fails, once\n"
    "  --narrow-block N       block N's header claims one column fewer than the page\n"
    "  --vanish-after N       the scanner is unplugged when asked for the block after block N\n"
    "                         (its socket leaves DIR, the scan ends) ...\n"
    "  --vanish-for MS        ... and plugged in again MS milliseconds later (default 3000)\n"
    "\n"
    "Prints one line per scan and per fault. Stops on SIGINT or SIGTERM.\n"
    "Exit status: 0 stopped cleanly, 2 bad command line, 3 unreadable picture,\n"
    "4 cannot serve the drive, 1 any other error (the message says which).\n";

struct Options {
  std::string dir;
  char drive = 'E';
  scansim::SimulatedScannerOptions device;
  scansim::ScanOptions scan;
  long delayMs = 1000;
  std::string card;
  bool loop = false;
  bool holdService = false;
  bool stuckLock = false;
  bool neverFinish = false;
  bool noAnswer = false;
  long stallAfter = 0;
  std::optional<long> silentForMs;
  long dropBlock = 0;
  long narrowBlock = 0;
  long vanishAfter = 0;
  long vanishForMs = 3000;
  std::vector<std::string> pictures;
  std::optional<scansim::usbip::UsbIpEndpoint> usbip;
  bool hand = false;
  scansim::HandOptions handOptions;
  std::optional<double> secondPass;
};

constexpr long kMostBlocks = 1000000;
constexpr long kLongestMs = 86400000;

int UsageError(const std::string& message) {
  std::fprintf(stderr, "tessavo-scansim: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

// A whole decimal number in [low, high].
bool ParseNumber(const char* text, long low, long high, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// A decimal fraction in [low, high].
bool ParseFraction(const char* text, double low, double high, double& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtod(text, &end);
  return errno == 0 && end != text && *end == '\0' && std::isfinite(value) && value >= low &&
         value <= high;
}

// Fills `options` from the command line; returns -1 to go on, else the exit status.
int ParseCommandLine(int argc, char** argv, Options& options) {
  // A served scanner answers at once unless asked otherwise: with pauses an A4 page at 300 dpi
  // takes the host some 13 s instead of well under one.
  options.device.finishAfter = 0;
  bool driveGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    long number = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--loop") {
      options.loop = true;
    } else if (arg == "--hold-service") {
      options.holdService = true;
    } else if (arg == "--stuck-lock") {
      options.stuckLock = true;
    } else if (arg == "--never-finish") {
      options.neverFinish = true;
    } else if (arg == "--no-answer") {
      options.noAnswer = true;
    } else if (arg == "--stall-after" || arg == "--drop-block" || arg == "--narrow-block" ||
               arg == "--vanish-after") {
      const char* text = value();
      if (text == nullptr) return UsageError(arg + " needs a value");
      if (!ParseNumber(text, 1, kMostBlocks, number))
        return UsageError(arg + " wants a block number from 1 to 1000000");
      (arg == "--stall-after"    ? options.stallAfter
       : arg == "--drop-block"   ? options.dropBlock
       : arg == "--narrow-block" ? options.narrowBlock
                                 : options.vanishAfter) = number;
    } else if (arg == "--silent-for" || arg == "--vanish-for") {
      const char* text = value();
      if (text == nullptr) return UsageError(arg + " needs a value");
      if (!ParseNumber(text, 0, kLongestMs, number))
        return UsageError(arg + " wants milliseconds from 0 to 86400000");
      if (arg == "--silent-for") {
        options.silentForMs = number;
      } else {
        options.vanishForMs = number;
      }
    } else if (arg == "--usbip") {
      const char* text = value();
      if (text == nullptr) return UsageError(arg + " needs a value");
      std::string error;
      options.usbip = scansim::usbip::ParseEndpoint(text, error);
      if (!options.usbip) return UsageError("--usbip: " + error);
    } else if (arg == "--dir" || arg == "--drive" || arg == "--firmware" ||
               arg == "--lines-per-block" || arg == "--delay" || arg == "--card" ||
               arg == "--finish-after") {
      const char* text = value();
      if (text == nullptr) return UsageError(arg + " needs a value");
      if (arg == "--dir") {
        options.dir = text;
      } else if (arg == "--drive") {
        driveGiven = true;
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        if (std::strlen(text) != 1 || letter < 'A' || letter > 'Z')
          return UsageError("--drive wants one letter A to Z, not \"" + std::string(text) + "\"");
        options.drive = letter;
      } else if (arg == "--firmware") {
        options.device.firmware = text;
      } else if (arg == "--lines-per-block") {
        if (!ParseNumber(text, 1, 65535, number))
          return UsageError("--lines-per-block wants a number from 1 to 65535");
        options.scan.linesPerBlock = static_cast<std::uint32_t>(number);
      } else if (arg == "--delay") {
        if (!ParseNumber(text, 0, kLongestMs, number))
          return UsageError("--delay wants milliseconds from 0 to 86400000");
        options.delayMs = number;
      } else if (arg == "--card") {
        options.card = text;
      } else {
        if (!ParseNumber(text, 0, 1000000, number))
          return UsageError("--finish-after wants a number from 0 to 1000000");
        options.device.finishAfter = static_cast<int>(number);
      }
    } else if (arg.rfind("--hand-", 0) == 0) {
      const char* text = value();
      if (text == nullptr) return UsageError(arg + " needs a value");
      scansim::HandOptions& hand = options.handOptions;
      double fraction = 0;
      options.hand = true;
      if (arg == "--hand-seed") {
        if (!ParseNumber(text, 0, 0x7FFFFFFF, number))
          return UsageError("--hand-seed wants a number from 0 to 2147483647");
        hand.seed = static_cast<std::uint32_t>(number);
      } else if (arg == "--hand-angle" || arg == "--hand-drift") {
        if (!ParseFraction(text, -10, 10, fraction))
          return UsageError(arg + " wants degrees from -10 to 10");
        (arg == "--hand-angle" ? hand.angleDegrees : hand.driftDegrees) = fraction;
      } else if (arg == "--hand-curve") {
        if (!ParseFraction(text, -5, 5, fraction))
          return UsageError("--hand-curve wants degrees from -5 to 5");
        hand.curveDegrees = fraction;
      } else if (arg == "--hand-speed") {
        if (!ParseFraction(text, 0, 0.15, fraction))
          return UsageError("--hand-speed wants a fraction from 0 to 0.15");
        hand.speedVariation = fraction;
      } else if (arg == "--hand-desk") {
        if (!ParseNumber(text, 0, 100000, number))
          return UsageError("--hand-desk wants pixels from 0 to 100000");
        hand.deskBefore = hand.deskAfter = hand.deskBeside = static_cast<std::uint32_t>(number);
      } else if (arg == "--hand-cover") {
        const std::string pair = text;
        const std::size_t comma = pair.find(',');
        double from = 0, to = 0;
        if (comma == std::string::npos ||
            !ParseFraction(pair.substr(0, comma).c_str(), 0, 1, from) ||
            !ParseFraction(pair.substr(comma + 1).c_str(), 0, 1, to) || to - from < 0.05)
          return UsageError("--hand-cover wants FROM,TO: fractions 0 to 1, TO at least 0.05 "
                            "beyond FROM");
        hand.coverFrom = from;
        hand.coverTo = to;
      } else if (arg == "--hand-second") {
        if (!ParseFraction(text, 0.05, 0.9, fraction))
          return UsageError("--hand-second wants an overlap from 0.05 to 0.9");
        options.secondPass = fraction;
      } else {
        return UsageError("unknown option " + arg);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError("unknown option " + arg);
    } else {
      options.pictures.push_back(arg);
    }
  }
  if (options.usbip) {
    if (!options.dir.empty()) return UsageError("--usbip and --dir go separately");
    // The service lock file lives on the machine the device is attached to.
    if (options.holdService) return UsageError("--hold-service goes with --dir");
    // The machine that attaches the device names its disk.
    if (driveGiven) return UsageError("--drive goes with --dir");
  } else if (options.dir.empty()) {
    return UsageError("--dir or --usbip is required");
  }
  if (options.secondPass && options.handOptions.coverFrom > 0 && options.handOptions.coverTo < 1)
    return UsageError("--hand-second wants a first pass that reaches one edge of the page");
  if (const std::string wrong = options.handOptions.Check(); !wrong.empty())
    return UsageError("the hand: " + wrong);
  if (options.silentForMs && !options.noAnswer && options.stallAfter == 0)
    return UsageError("--silent-for goes with --no-answer or --stall-after");
  std::error_code error;
  if (!options.card.empty() && !std::filesystem::is_directory(options.card, error))
    return UsageError("--card: " + options.card + " is not a folder");
  return -1;
}

} // namespace

int main(int argc, char** argv) try {
  Options options;
  if (const int status = ParseCommandLine(argc, argv, options); status >= 0) return status;

  std::vector<scansim::ScanPicture> pictures;
  for (const std::string& path : options.pictures) {
    std::string error;
    auto picture = scansim::ScanPicture::Load(path, error);
    if (!picture) {
      std::fprintf(stderr, "tessavo-scansim: %s: %s\n", path.c_str(), error.c_str());
      return kExitPicture;
    }
    if (!options.hand) {
      pictures.push_back(std::move(*picture));
      continue;
    }
    pictures.push_back(scansim::HandPass(*picture, options.handOptions, nullptr));
    if (options.secondPass)
      pictures.push_back(scansim::HandPass(
          *picture, scansim::SecondPass(options.handOptions, *options.secondPass), nullptr));
  }

  // Signals arrive through a descriptor, so the server stops between two requests.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (stopFd < 0) {
    std::fprintf(stderr, "tessavo-scansim: cannot watch for signals: %s\n", std::strerror(errno));
    return kExitServe;
  }

  scanner::SystemClock clock;
  scansim::SimulatedScanner device(clock, options.device);
  device.SetEventSink([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  device.SetStuckLock(options.stuckLock);
  device.SetNeverFinish(options.neverFinish);
  std::optional<std::chrono::milliseconds> silentFor;
  if (options.silentForMs) silentFor = std::chrono::milliseconds(*options.silentForMs);
  device.SetNoAnswer(options.noAnswer, silentFor);
  if (options.stallAfter != 0)
    device.SetStallAfter(static_cast<int>(options.stallAfter), silentFor);
  device.SetDropBlock(static_cast<int>(options.dropBlock));
  device.SetNarrowBlock(static_cast<int>(options.narrowBlock));
  device.SetVanish(static_cast<int>(options.vanishAfter),
                   std::chrono::milliseconds(options.vanishForMs));
  const std::size_t count = pictures.size();
  device.ScheduleScans(std::move(pictures), std::chrono::milliseconds(options.delayMs),
                       options.loop, options.scan);

  if (options.usbip)
    return scansim::usbip::ServeUsbIp(*options.usbip, device, options.card, stopFd, stdout, stderr);

  scansim::ScanSimServer server(options.dir, options.drive, device, options.card);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "tessavo-scansim: %s\n", error.c_str());
    return kExitServe;
  }
  // Held as another program would hold it: through the same lock file the clients use.
  std::unique_ptr<scanner::ServiceEvent> heldService;
  if (options.holdService) {
    heldService = scansim::SocketDrives(options.dir, clock).OpenServiceEvent(options.drive);
    if (heldService == nullptr || !heldService->Wait(std::chrono::seconds(5))) {
      std::fprintf(stderr, "tessavo-scansim: cannot take the service lock of drive %c in %s\n",
                   options.drive, options.dir.c_str());
      return kExitServe;
    }
    std::printf("fault: the service lock file is held\n");
  }
  std::printf("tessavo-scansim: drive %c ready at %s (firmware \"%s\", %zu picture%s)\n",
              options.drive, scansim::SocketDrives::SocketPath(options.dir, options.drive).c_str(),
              options.device.firmware.c_str(), count, count == 1 ? "" : "s");
  std::fflush(stdout);
  server.Serve(stopFd);
  std::printf("tessavo-scansim: stopped after %llu requests; the lock changed hands %d times\n",
              static_cast<unsigned long long>(device.RequestCount()), device.LockHandovers());
  ::close(stopFd);
  return 0;
} catch (const std::exception& error) {
  std::fprintf(stderr, "tessavo-scansim: %s\n", error.what());
  return kExitFailed;
} catch (...) {
  std::fprintf(stderr, "tessavo-scansim: an unknown error\n");
  return kExitFailed;
}
