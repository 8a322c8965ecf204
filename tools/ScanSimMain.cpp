// tessavo-scansim: a simulated scanner on a Unix socket, scanning picture files.
#include "scanner/SystemClock.h"
#include "scansim/ScanPicture.h"
#include "scansim/ScanSimServer.h"
#include "scansim/SimulatedScanner.h"
#include "scansim/SocketDrives.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {

using namespace tessavo;

// The numbers are also listed by hand in kUsage, so both change together. None may be negative,
// because ParseCommandLine returns -1 to mean "go on".
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitPicture = 3;
constexpr int kExitServe = 4;

constexpr const char* kUsage =
    "Usage: tessavo-scansim --dir DIR [--drive LETTER] [--firmware TEXT]\n"
    "                       [--lines-per-block N] [--delay MS] [--card DIR] [--loop]\n"
    "                       [--finish-after N] PICTURE...\n"
    "\n"
    "Serves a simulated scanner as drive LETTER (default E) on the Unix socket DIR/LETTER.\n"
    "Programs started with TESSAVO_SCANSIM=DIR see it instead of the real drives.\n"
    "\n"
    "  --dir DIR              folder of the drives' sockets (created when missing)\n"
    "  --drive LETTER         drive letter A to Z (default E)\n"
    "  --firmware TEXT        firmware date text (default \"2015/01/01 V1.03\"); dates before\n"
    "                         2014/05/20 send the older 44-byte block header\n"
    "  --lines-per-block N    picture lines per data block (default 64)\n"
    "  --delay MS             wait after the host's first status query, and between scans,\n"
    "                         before the next picture is scanned (default 1000)\n"
    "  --card DIR             folder that stands for the scanner's memory card\n"
    "  --loop                 start again with the first picture after the last\n"
    "  --finish-after N       finish queries that report a command still running (default 0;\n"
    "                         each one costs the host a 10 or 100 ms pause)\n"
    "  --help                 this text\n"
    "\n"
    "Prints one line per scan and per fault. Stops on SIGINT or SIGTERM.\n"
    "Exit status: 0 stopped cleanly, 2 bad command line, 3 unreadable picture,\n"
    "4 cannot serve the drive, 1 any other error (the message says which).\n";

// An empty `dir` or `card` means the option was not given; only `dir` is required. `device` and
// `scan` keep the defaults of their own types wherever no option overwrites them.
struct Options {
  std::string dir;
  char drive = 'E';
  scansim::SimulatedScannerOptions device;
  scansim::ScanOptions scan;
  long delayMs = 1000;
  std::string card;
  bool loop = false;
  std::vector<std::string> pictures;
};

// Returns the status so that a parsing branch can report and leave in one statement.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "tessavo-scansim: %s\n%s", message.c_str(), kUsage);
  return kExitUsage;
}

// A whole decimal number in [low, high].
bool ParseNumber(const char* text, long low, long high, long& value) {
  // strtol tells of an overflow only through errno, which therefore has to be cleared first. `end`
  // rejects the rest: an empty text leaves it at the start, and "12x" leaves it on the x. `value`
  // is overwritten even when the result is false, so callers use it only after true.
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= low && value <= high;
}

// Fills `options` from the command line; returns -1 to go on, else the exit status.
int ParseCommandLine(int argc, char** argv, Options& options) {
  // A served scanner answers at once unless asked otherwise: with pauses an A4 page at 300 dpi
  // takes the host some 13 s instead of well under one.
  options.device.finishAfter = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves `i` onto the value so that the loop does not read it again as an argument. The next
    // argument is taken whatever it looks like: "--dir --loop" names a folder "--loop". At the end
    // of the line it returns null and leaves `i` alone.
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    long number = 0;
    // Acts as soon as it is reached, so a mistake further left is reported first and one further
    // right is never seen.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--loop") {
      options.loop = true;
    } else if (arg == "--dir" || arg == "--drive" || arg == "--firmware" ||
               arg == "--lines-per-block" || arg == "--delay" || arg == "--card" ||
               arg == "--finish-after") {
      // The value is fetched once for the whole group. The last branch below takes whatever the
      // others did not match, so an option added to the condition above needs a branch of its own
      // before it.
      const char* text = value();
      if (text == nullptr) return UsageError(arg + " needs a value");
      if (arg == "--dir") {
        options.dir = text;
      } else if (arg == "--drive") {
        // toupper is undefined for negative values, hence the cast to unsigned char. An empty text
        // is safe to index, as it yields the terminator, and the length test then refuses it; "e"
        // becomes E, "EF" is refused.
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
        if (!ParseNumber(text, 0, 86400000, number))
          return UsageError("--delay wants milliseconds from 0 to 86400000");
        options.delayMs = number;
      } else if (arg == "--card") {
        options.card = text;
      } else {
        if (!ParseNumber(text, 0, 1000000, number))
          return UsageError("--finish-after wants a number from 0 to 1000000");
        options.device.finishAfter = static_cast<int>(number);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is not taken for an option and ends up among the pictures.
      return UsageError("unknown option " + arg);
    } else {
      options.pictures.push_back(arg);
    }
  }
  // Checked only after the loop, since options and pictures may come in any order.
  if (options.dir.empty()) return UsageError("--dir is required");
  std::error_code error;
  // With the error_code form, a path that cannot be examined counts as not being a folder instead
  // of throwing.
  if (!options.card.empty() && !std::filesystem::is_directory(options.card, error))
    return UsageError("--card: " + options.card + " is not a folder");
  return -1;
}

} // namespace

int main(int argc, char** argv) try {
  Options options;
  // Status 0 (help was shown) ends the program here just as an error does; only -1 goes on.
  if (const int status = ParseCommandLine(argc, argv, options); status >= 0) return status;

  std::vector<scansim::ScanPicture> pictures;
  // Every picture is loaded before the drive is served, so an unreadable one ends the program
  // before any host can connect. An empty list is accepted and leaves the device with nothing to
  // scan.
  for (const std::string& path : options.pictures) {
    std::string error;
    auto picture = scansim::ScanPicture::Load(path, error);
    if (!picture) {
      std::fprintf(stderr, "tessavo-scansim: %s: %s\n", path.c_str(), error.c_str());
      return kExitPicture;
    }
    pictures.push_back(std::move(*picture));
  }

  // Signals arrive through a descriptor, so the server stops between two requests.
  sigset_t stopSignals;
  // The signals must be blocked, or their default action would end the process before the
  // descriptor could report them. Threads started later inherit the mask, so this comes before the
  // server is built.
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a socket whose other end has closed would otherwise kill the process; now the write
  // fails with EPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  const int stopFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (stopFd < 0) {
    std::fprintf(stderr, "tessavo-scansim: cannot watch for signals: %s\n", std::strerror(errno));
    return kExitServe;
  }

  scanner::SystemClock clock;
  scansim::SimulatedScanner device(clock, options.device);
  // Flushed line by line, because stdout is block-buffered when it goes to a pipe or a file and a
  // reader there would see events late.
  device.SetEventSink([](const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  });
  // Taken before the vector is moved away, for the message printed once the server is up.
  const std::size_t count = pictures.size();
  device.ScheduleScans(std::move(pictures), std::chrono::milliseconds(options.delayMs),
                       options.loop, options.scan);

  // Declared after the device and the clock, so it is destroyed before both of them.
  scansim::ScanSimServer server(options.dir, options.drive, device, options.card);
  std::string error;
  if (!server.Start(error)) {
    std::fprintf(stderr, "tessavo-scansim: %s\n", error.c_str());
    return kExitServe;
  }
  std::printf("tessavo-scansim: drive %c ready at %s (firmware \"%s\", %zu picture%s)\n",
              options.drive, scansim::SocketDrives::SocketPath(options.dir, options.drive).c_str(),
              options.device.firmware.c_str(), count, count == 1 ? "" : "s");
  std::fflush(stdout);
  // Holds the main thread until the server stops; the closing line and the status 0 follow only
  // then.
  server.Serve(stopFd);
  std::printf("tessavo-scansim: stopped after %llu requests; the lock changed hands %d times\n",
              static_cast<unsigned long long>(device.RequestCount()), device.LockHandovers());
  ::close(stopFd);
  return 0;
} catch (const std::exception& error) {
  // The try block spans the whole of main, so the server, the device and the clock are already
  // destroyed when a handler runs.
  std::fprintf(stderr, "tessavo-scansim: %s\n", error.what());
  return kExitFailed;
} catch (...) {
  std::fprintf(stderr, "tessavo-scansim: an unknown error\n");
  return kExitFailed;
}
