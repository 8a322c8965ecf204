// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PageRenderer.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

// Fontconfig keeps its caches for the process's life, and Qt's font database, which the pages are
// drawn with, lives as long; the leak checker of the sanitizer build is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace tessavo::test {
namespace {

void EnsureGuiApplication() {
  if (QGuiApplication::instance() != nullptr) return;
  // Qt keeps references to argc and argv for the application's whole life and may change them,
  // hence static, writable storage.
  static int argc = 3;
  static char name[] = "tessavo-test";
  static char option[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  // Never destroyed: Qt's font database must outlive every static that may still draw.
  static auto* application = new QGuiApplication(argc, argv);
  (void)application;
}

// Loads each font file once and remembers its family name. A failed load throws before anything is
// stored, so a later call tries again.
QString FontFamily(const std::string& file) {
  static std::map<std::string, QString> families;
  const auto known = families.find(file);
  if (known != families.end()) return known->second;
  const int id = QFontDatabase::addApplicationFont(QString::fromStdString(file));
  if (id < 0) throw std::runtime_error("cannot load the font " + file);
  const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
  families[file] = family;
  return family;
}

} // namespace

void RenderPage(const PageSpec& spec, const std::filesystem::path& file) {
  EnsureGuiApplication();
  QFont font(FontFamily(spec.fontFile));
  font.setPixelSize(static_cast<int>(std::lround(spec.pointSize * spec.dotsPerInch / 72.0)));
  const QFontMetricsF metrics(font);
  const double lineHeight = metrics.lineSpacing();
  const double margin = spec.dotsPerInch / 4.0;
  double textWidth = 0;
  for (const std::string& line : spec.lines)
    textWidth = std::max(textWidth, metrics.horizontalAdvance(QString::fromStdString(line)));
  const int width =
      spec.width > 0 ? spec.width : static_cast<int>(std::ceil(textWidth + 2 * margin));
  const int height = spec.height > 0
                         ? spec.height
                         : static_cast<int>(std::ceil(
                               lineHeight * static_cast<double>(spec.lines.size()) + 2 * margin));

  QImage page(width, height, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter painter(&page);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Qt::black);
    double baseline = margin + metrics.ascent();
    for (size_t n = 0; n < spec.lines.size(); ++n) {
      painter.setFont(font);
      painter.setPen(Qt::black);
      for (const PageSpec::LineLook& look : spec.looks) {
        if (look.line != n) continue;
        if (!look.fontFile.empty()) {
          QFont own(FontFamily(look.fontFile));
          own.setPixelSize(font.pixelSize());
          // Faces of one family differ in weight and slant only: ask for the one loaded.
          if (look.fontFile.find("Bold") != std::string::npos) own.setBold(true);
          if (look.fontFile.find("Italic") != std::string::npos ||
              look.fontFile.find("Oblique") != std::string::npos)
            own.setItalic(true);
          painter.setFont(own);
        }
        painter.setPen(QColor::fromRgb(static_cast<QRgb>(look.colour)));
      }
      painter.drawText(QPointF(margin, baseline), QString::fromStdString(spec.lines[n]));
      baseline += lineHeight;
    }
  }
  if (spec.turnDegrees != 0) {
    const double quarters = spec.turnDegrees / 90.0;
    const bool exact = quarters == std::round(quarters);
    QImage turned(page.transformed(QTransform().rotate(spec.turnDegrees),
                                   exact ? Qt::FastTransformation : Qt::SmoothTransformation));
    // The corners a slanted turn uncovers are paper, not black.
    QImage paper(turned.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, turned.convertToFormat(QImage::Format_ARGB32));
    painter.end();
    page = paper;
  }
  if (spec.grey) {
    page = page.convertToFormat(QImage::Format_Grayscale8);
    QList<QRgb> greys;
    for (int level = 0; level < 256; ++level) greys.append(qRgb(level, level, level));
    page = page.convertToFormat(QImage::Format_Indexed8, greys);
  } else {
    page = page.convertToFormat(QImage::Format_RGB888);
  }
  const int stored = spec.storedResolution < 0 ? spec.dotsPerInch : spec.storedResolution;
  const int perMetre = static_cast<int>(std::lround(stored / 0.0254));
  page.setDotsPerMeterX(perMetre);
  page.setDotsPerMeterY(perMetre);
  if (!page.save(QString::fromStdString(file.string())))
    throw std::runtime_error("cannot write the page " + file.string());
}

std::string RenderLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  PageSpec spec;
  spec.lines = lines;
  RenderPage(spec, file);
  return JoinLines(lines);
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

std::vector<std::string> EnglishLines() {
  return {
      "The quick brown fox jumps over the lazy dog.",
      "Pack my box with five dozen liquor jugs.",
      "Sphinx of black quartz, judge my vow.",
      "How vexingly quick daft zebras jump!",
  };
}

// Keeps a single row of the Levenshtein table: after round i, row[j] is the distance from the
// first i characters of `expected` to the first j of `recognised`. "cat" read as "cut" gives 1 /
// 3. The rate can exceed 1: "a" read as "abc" gives 2.
double CharacterErrorRate(const std::string& expected, const std::string& recognised) {
  const std::u32string a = QString::fromStdString(expected).toStdU32String();
  const std::u32string b = QString::fromStdString(recognised).toStdU32String();
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old value is saved before it is overwritten, because the next column needs it as its
      // diagonal.
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return a.empty() ? (b.empty() ? 0.0 : 1.0)
                   : static_cast<double>(row[b.size()]) / static_cast<double>(a.size());
}

std::string NormaliseSpaces(const std::string& text) {
  std::string result;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
      // A space is only noted here and written before the next visible character, so blanks at
      // either end vanish: " a \n b " becomes "a b".
      space = !result.empty();
      continue;
    }
    if (space) result += ' ';
    space = false;
    result += c;
  }
  return result;
}

} // namespace tessavo::test
