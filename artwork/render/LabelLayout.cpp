// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/render/LabelLayout.h"

#include "artwork/render/ArtworkError.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace tessavo::artwork {
namespace {

QFont FontAt(const QString& family, int px) {
  QFont font(family);
  font.setPixelSize(px);
  // Unhinted glyphs advance the same at 1x and at 2x, so a label measured at 1x fits at 2x too.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

QFont Scaled(const QFont& font, int scale) {
  QFont scaled = font;
  scaled.setPixelSize(font.pixelSize() * scale);
  return scaled;
}

// Height of `count` lines of `font`.
qreal BlockHeight(const QFont& font, qsizetype count) {
  const QFontMetricsF metrics(font);
  return metrics.height() * static_cast<qreal>(count);
}

bool Fits(const QFont& font, const QStringList& lines, const LabelBox& box) {
  if (BlockHeight(font, lines.size()) > box.height) return false;
  return std::all_of(lines.cbegin(), lines.cend(),
                     [&](const QString& line) { return LineWidth(font, line, 1) <= box.width; });
}

bool IsWide(QChar c) {
  // Han, kana, Hangul and full-width forms: lines may break between any two of them.
  const char16_t u = c.unicode();
  return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) ||
         (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF);
}

// Closing punctuation never starts a line.
bool MayStartLine(QChar c) {
  static const QString kNoStart = QStringLiteral("、。，．・ー）」』！？：；,.!?:;)");
  return !kNoStart.contains(c);
}

// Every way of cutting `text` into two lines: at a space (dropped), or between two wide
// characters.
QList<QStringList> TwoLineSplits(const QString& text) {
  QList<QStringList> splits;
  for (qsizetype i = 1; i < text.size(); ++i) {
    if (text[i] == u' ') {
      const QString first = text.left(i).trimmed();
      const QString second = text.mid(i + 1).trimmed();
      if (!first.isEmpty() && !second.isEmpty()) splits.append({first, second});
    } else if (text[i - 1] != u' ' && (IsWide(text[i - 1]) || IsWide(text[i])) &&
               !text[i].isLowSurrogate() && MayStartLine(text[i])) {
      splits.append({text.left(i), text.mid(i)});
    }
  }
  return splits;
}

// The split of `text` whose longer line is shortest in `font`, if it fits `box`.
std::optional<QStringList> BestSplit(const QString& text, const QFont& font, const LabelBox& box) {
  std::optional<QStringList> best;
  qreal bestWidth = 0;
  for (const QStringList& lines : TwoLineSplits(text)) {
    const qreal width = std::max(LineWidth(font, lines[0]), LineWidth(font, lines[1]));
    if (!best || width < bestWidth) {
      best = lines;
      bestWidth = width;
    }
  }
  if (best && Fits(font, *best, box)) return best;
  return std::nullopt;
}

} // namespace

qreal LineWidth(const QFont& font, const QString& line, int scale) {
  const QFontMetricsF metrics(Scaled(font, scale));
  // The ink may reach past the advance (italic overhangs, wide glyph sides): take the larger.
  return std::max(metrics.horizontalAdvance(line), metrics.boundingRect(line).width());
}

std::optional<LabelLayout> FitLabel(const QString& text, const QString& family,
                                    const LabelBox& box) {
  if (text.contains(u'\n')) {
    const QStringList lines = text.split(u'\n');
    if (lines.size() > 2) return std::nullopt;
    for (int px = box.largestPx; px >= box.smallestPx; --px) {
      if (Fits(FontAt(family, px), lines, box)) return LabelLayout{FontAt(family, px), lines};
    }
    return std::nullopt;
  }
  const QStringList single{text};
  for (int px = box.largestPx; px >= box.comfortablePx; --px) {
    if (Fits(FontAt(family, px), single, box)) return LabelLayout{FontAt(family, px), single};
  }
  for (int px = box.largestPx; px >= box.smallestPx; --px) {
    if (auto lines = BestSplit(text, FontAt(family, px), box)) {
      return LabelLayout{FontAt(family, px), *lines};
    }
  }
  for (int px = box.comfortablePx - 1; px >= box.smallestPx; --px) {
    if (Fits(FontAt(family, px), single, box)) return LabelLayout{FontAt(family, px), single};
  }
  return std::nullopt;
}

void DrawLabel(QPainter& painter, const LabelLayout& layout, const QRectF& box, int scale,
               const QColor& colour) {
  const QFont font = Scaled(layout.font, scale);
  const QFontMetricsF metrics(font);
  const QRectF area(box.x() * scale, box.y() * scale, box.width() * scale, box.height() * scale);
  const qreal lineHeight = metrics.height();
  qreal top = area.center().y() - lineHeight * static_cast<qreal>(layout.lines.size()) / 2;
  painter.save();
  painter.setFont(font);
  painter.setPen(colour);
  for (const QString& line : layout.lines) {
    const qreal width = LineWidth(layout.font, line, scale);
    if (width > area.width() + 0.5) {
      throw ArtworkError(Failure::kLabelTooLong,
                         QStringLiteral("label line \"%1\" is %2 px wide at %3x, the box %4 px")
                             .arg(line)
                             .arg(width)
                             .arg(scale)
                             .arg(area.width()));
    }
    const qreal left = area.center().x() - metrics.horizontalAdvance(line) / 2;
    painter.drawText(QPointF(left, top + metrics.ascent()), line);
    top += lineHeight;
  }
  painter.restore();
}

} // namespace tessavo::artwork
