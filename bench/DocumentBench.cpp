// SPDX-License-Identifier: GPL-3.0-or-later
// A document of 50 A4 colour pages at 300 dpi (2480 x 3508) kept in the work folder: every page
// encoded losslessly as the window keeps it (page::EncodePage) and added as the window adds a
// finished scan, with its thumbnail, then page after page shown as a click in the page strip
// shows it: the page's file read back and decoded into the page picture shown. Only the page
// shown and the thumbnails are held, as in the window.
//
// Then the recognition languages change, as the settings dialog changes them: every page is
// queued at once for the background's two threads, and the resident memory is watched until the
// first two pages are read.
//
// Reported: the time to add a page (encode and keep on disk), each page switch (slowest and
// median, ms), the work folder's size, the resident memory while the language change waits (MB,
// and the bytes of pictures the waiting jobs hold), and the process's peak resident memory (MB).
//
//     document_bench [PAGES] [FOLDER]
//
// The folder defaults to one made in the temporary folder, removed at the end.

#include "document/Document.h"
#include "ocr/LanguageCatalogue.h"
#include "ocr/RecognitionCache.h"
#include "page/PageBytes.h"
#include "page/PagePicture.h"
#include "ui/BackgroundRecognition.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double PeakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A colour page as a scan gives it: a white sheet with a coloured heading band, lines of text
// and a photograph-like gradient, a little different on every page.
QImage ColourPage(int number) {
  QImage page(2480, 3508, QImage::Format_RGB888);
  page.fill(QColor(250, 248, 242));
  QPainter painter(&page);
  painter.fillRect(0, 0, 2480, 220, QColor::fromHsv(number * 37 % 360, 160, 200));
  QFont font(QStringLiteral("DejaVu Serif"));
  font.setPixelSize(48);
  painter.setFont(font);
  painter.setPen(QColor(30, 30, 40));
  for (int line = 0; line < 40; ++line)
    painter.drawText(200, 400 + line * 64,
                     QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog")
                         .arg(number)
                         .arg(line));
  QLinearGradient gradient(0, 3000, 2480, 3400);
  gradient.setColorAt(0, QColor::fromHsv(number * 53 % 360, 200, 230));
  gradient.setColorAt(1, QColor::fromHsv(number * 71 % 360, 120, 90));
  painter.fillRect(200, 3000, 2080, 400, gradient);
  return page;
}

// The page as the scan controller holds it: rows bottom-up, blue-green-red.
tessavo::page::PagePicture PictureOf(const QImage& page) {
  const QImage rows = page.convertToFormat(QImage::Format_BGR888).mirrored(false, true);
  return tessavo::page::PagePicture::CopyOfRows(rows.constBits(), rows.width(), rows.height(),
                                                static_cast<int>(rows.bytesPerLine()), 24);
}

// The resident memory now, from the kernel's count of the process's pages.
double ResidentMb() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

// Samples the resident memory on a thread of its own until it is stopped; the highest seen.
class ResidentWatch {
public:
  ResidentWatch() : thread_([this] {
    while (!stop_.load()) {
      peak_ = std::max(peak_.load(), ResidentMb());
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }) {}
  double Stop() {
    stop_ = true;
    thread_.join();
    return std::max(peak_.load(), ResidentMb());
  }

private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0};
  std::thread thread_;
};

QImage Thumbnail(const tessavo::page::PagePicture& picture) {
  const QImage view(picture.Bits(), picture.Width(), picture.Height(), picture.Pitch(),
                    QImage::Format_BGR888);
  return view.scaledToHeight(160, Qt::SmoothTransformation).mirrored(false, true);
}

} // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int pages = argc > 1 ? std::atoi(argv[1]) : 50;
  const bool own = argc <= 2;
  const std::filesystem::path folder =
      own ? std::filesystem::temp_directory_path() / "tessavo-document-bench" : argv[2];
  std::filesystem::remove_all(folder);

  std::vector<QImage> thumbnails;
  tessavo::page::PagePicture shown;
  double slowestAdd = 0, totalAdd = 0;
  {
    tessavo::document::Document document(folder.string());
    for (int i = 0; i < pages; ++i) {
      shown = PictureOf(ColourPage(i + 1)); // the scan just finished, now the page shown
      const auto start = Clock::now();
      document.Add(tessavo::page::EncodePage(shown));
      thumbnails.push_back(Thumbnail(shown));
      const double ms = MsSince(start);
      slowestAdd = std::max(slowestAdd, ms);
      totalAdd += ms;
    }
    if (document.PagesInMemory() != 0) {
      std::fprintf(stderr, "document_bench: pages could not be written to %s\n",
                   folder.c_str());
      return 1;
    }
    std::uintmax_t onDisk = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      onDisk += entry.file_size();

    std::vector<double> switches;
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < pages; ++i) {
        const std::size_t index = static_cast<std::size_t>((i * 7 + round) % pages);
        const auto start = Clock::now();
        document.SetCurrent(index);
        const std::optional<std::string> bytes = document.Content(index);
        if (!bytes) return 1;
        shown = tessavo::page::DecodePage(*bytes);
        switches.push_back(MsSince(start));
        if (shown.Empty()) return 1;
      }
    }
    std::sort(switches.begin(), switches.end());

    // Other languages chosen: every page is queued for the background at once.
    const double before = ResidentMb();
    ResidentWatch watch;
    tessavo::RecognitionCache cache(256);
    double queuedMb = 0;
    std::size_t held = 0;
    {
      tessavo::BackgroundRecognition background(2, cache);
      const std::vector<std::int32_t> languages{tessavo::kEnglishUsaLanguageIndex, 2};
      for (std::size_t i = 0; i < document.Count(); ++i) {
        const tessavo::RecognitionKey key{document.Key(i).id, document.Key(i).revision, languages};
        background.Queue(key, document.Source(i));
      }
      held = background.HeldBytes();
      queuedMb = ResidentMb();
      while (cache.Size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const double languageChangeMb = watch.Stop();
    std::printf("pages: %d A4 colour at 300 dpi, %.1f MB on disk (%.1f MB a page)\n", pages,
                static_cast<double>(onDisk) / 1e6, static_cast<double>(onDisk) / 1e6 / pages);
    std::printf("add a page (encode, keep, thumbnail): mean %.1f ms, slowest %.1f ms\n",
                totalAdd / pages, slowestAdd);
    std::printf("page switch: median %.1f ms, slowest %.1f ms (%zu switches)\n",
                switches[switches.size() / 2], switches.back(), switches.size());
    std::printf("language change: resident %.1f MB before, %.1f MB once queued, peak %.1f MB "
                "until two pages were read; the waiting jobs hold %.1f MB of pictures\n",
                before, queuedMb, languageChangeMb, static_cast<double>(held) / (1024.0 * 1024.0));
    std::printf("peak resident memory: %.1f MB\n", PeakResidentMb());
    document.Clear();
  }
  if (own) std::filesystem::remove_all(folder);
  return 0;
}
