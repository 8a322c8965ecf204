// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace tessavo::artwork {

// The room a label has, in pixels at 1x, and the font sizes it may take. A label first shrinks
// on one line down to `comfortablePx`; when it still does not fit it wraps to two lines, from
// `largestPx` down to `smallestPx`; a label that does not wrap (one long word) shrinks on down to
// `smallestPx` on one line.
struct LabelBox {
  qreal width = 0;
  qreal height = 0;
  int largestPx = 13;
  int comfortablePx = 12;
  int smallestPx = 9;
};

// A label laid out: its lines (one or two) in `font`, whose pixel size is the 1x size.
struct LabelLayout {
  QFont font;
  QStringList lines;
};

// Lays `text` out in `box` with `family`. A line break in the text is kept as the only place to
// wrap. Nullopt when the label fits in no allowed size.
std::optional<LabelLayout> FitLabel(const QString& text, const QString& family,
                                    const LabelBox& box);

// The width of `line` in `font` at `scale` times its pixel size.
qreal LineWidth(const QFont& font, const QString& line, int scale = 1);

// Draws `layout` centred in `box` (1x units) on a painter whose device is `scale` times the 1x
// size, unscaled, so that the glyphs are set at the final size. Throws ArtworkError
// (kLabelTooLong) should a line come out wider than the box at that scale.
void DrawLabel(QPainter& painter, const LabelLayout& layout, const QRectF& box, int scale,
               const QColor& colour);

} // namespace tessavo::artwork
