// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/render/Compose.h"

#include "artwork/render/RedKey.h"
#include "artwork/render/SvgTemplate.h"

#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace tessavo::artwork {
namespace {

constexpr QRgb kPreviewArea = 0xFFF8FAFC;

int Part(int size, double share) {
  return static_cast<int>(std::lround(size * share));
}

QRectF Times(const QRectF& rect, int scale) {
  return {rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale};
}

// For size 80 with a label, the side is 34 (33.6 rounded), left 23 and top 10, so the icon ends at
// 44 and the label area starts at 46. Without a label the side is 46 and both offsets are 17.
QRectF IconRect(int size, bool withLabel) {
  const int side = Part(size, withLabel ? 0.42 : 0.58);
  const int top = withLabel ? Part(size, 0.13) : (size - side) / 2;
  return QRectF((size - side) / 2, top, side, side);
}

void SetUpPainter(QPainter& painter) {
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                         QPainter::TextAntialiasing);
}

// Drops an image that came out without a single transparent pixel to a format without alpha, so
// that its PNG file says it is opaque.
QImage WithAlphaOnlyWhenUsed(const QImage& image) {
  // This format undoes the premultiplication and guarantees the 32-bit QRgb layout that the row
  // cast below relies on.
  const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < straight.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(straight.constScanLine(y));
    for (int x = 0; x < straight.width(); ++x) {
      if (qAlpha(row[x]) != 255) return straight;
    }
  }
  return straight.convertToFormat(QImage::Format_RGB32);
}

} // namespace

// Calm surfaces in every state; only the pressed state turns the plate into the accent colour.
const std::array<ButtonState, 4> kButtonStates{{
    {"normal", "#FFFFFF", "#D6DCE5", "#0E7C86", "#D5ECEE", "#1E293B", "0.10", 0},
    {"hover", "#E8F5F6", "#0E7C86", "#0E7C86", "#C2E3E6", "#1E293B", "0.14", 0},
    {"pressed", "#0E7C86", "#0B6169", "#FFFFFF", "#3F99A1", "#FFFFFF", "0", 1},
    {"disabled", "#F3F5F8", "#E3E7ED", "#A7B0BC", "#E6EAEF", "#A7B0BC", "0", 0},
}};

LabelBox ButtonLabelBox(int size) {
  LabelBox box;
  box.width = Part(size, 0.86);
  box.height = Part(size, 0.36);
  return box;
}

QImage ComposeButton(const ButtonArt& art, const ButtonState& state, int scale) {
  const Substitutions values{
      {QStringLiteral("PLATE"), QString::fromLatin1(state.plate)},
      {QStringLiteral("BORDER"), QString::fromLatin1(state.border)},
      {QStringLiteral("ICON"), QString::fromLatin1(state.icon)},
      {QStringLiteral("SOFT"), QString::fromLatin1(state.soft)},
      {QStringLiteral("SHADOW"), QString::fromLatin1(state.shadow)},
  };
  const auto plate = LoadSvg(art.plateSvg, values);
  const auto icon = LoadSvg(art.iconSvg, values);

  QImage image(art.size * scale, art.size * scale, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it must be cleared before anything is blended onto it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  SetUpPainter(painter);
  plate->render(&painter, QRectF(0, 0, image.width(), image.height()));
  // The shift is in 1x pixels and is applied before scaling: a sink of 1 moves icon and label by 2
  // pixels at scale 2, while the plate stays put.
  const QPointF sink(state.sink, state.sink);
  icon->render(&painter, Times(IconRect(art.size, art.label.has_value()).translated(sink), scale));
  if (art.label) {
    const LabelBox box = ButtonLabelBox(art.size);
    const QRectF area((art.size - box.width) / 2, Part(art.size, 0.575), box.width, box.height);
    DrawLabel(painter, *art.label, area.translated(sink), scale, QColor(state.label));
  }
  // The painter has to let go of the image before its pixels are processed further.
  painter.end();
  return FlattenOnKey(image, kCanvas);
}

LabelBox PreviewHintBox(QSize size, int textPx) {
  LabelBox box;
  // Leaves 24 pixels on either side. ComposePreview() draws the hint in an area of the same width,
  // so the two must change together, or lines wrapped for one width land in another.
  box.width = size.width() - 48;
  box.height = textPx * 3;
  box.largestPx = textPx;
  box.comfortablePx = textPx - 2;
  return box;
}

QImage ComposePreview(const PreviewArt& art, int scale) {
  const auto drawing = LoadSvg(art.artSvg);
  const QSizeF drawn = drawing->viewBoxF().size();
  // The height follows the proportions of the viewBox: a 400 x 300 drawing shown 200 wide becomes
  // 150 high.
  const qreal artHeight = art.artWidth * drawn.height() / drawn.width();
  const QFontMetricsF metrics(art.hint.font);
  // Drawing, a gap of one text line and the hint are centred as one block, then raised by 3% of
  // the frame. In a frame 400 high with a drawing of 150 and two lines of 20, top is 95 - 12 = 83
  // and the hint starts at 253.
  const qreal hintHeight = metrics.height() * static_cast<qreal>(art.hint.lines.size());
  const qreal gap = metrics.height();
  // A little above the middle, where the eye expects the centre of a frame.
  const qreal top =
      std::round((art.size.height() - artHeight - gap - hintHeight) / 2 - art.size.height() * 0.03);

  QImage image(art.size * scale, QImage::Format_RGB32);
  image.fill(kPreviewArea);
  QPainter painter(&image);
  SetUpPainter(painter);
  const qreal left = std::round((art.size.width() - art.artWidth) / 2.0);
  drawing->render(&painter, Times(QRectF(left, top, art.artWidth, artHeight), scale));
  const QRectF hintArea(24, top + artHeight + gap, art.size.width() - 48, hintHeight);
  DrawLabel(painter, art.hint, hintArea, scale, QColor(0xFF64748B));
  painter.end();
  return image;
}

QImage RenderSvg(const QString& svgPath, QSize size, int scale, const Substitutions& values) {
  const auto drawing = LoadSvg(svgPath, values);
  QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  SetUpPainter(painter);
  // The drawing is fitted to the whole picture, so its proportions on screen are those of `size`.
  drawing->render(&painter, QRectF(0, 0, image.width(), image.height()));
  painter.end();
  return WithAlphaOnlyWhenUsed(image);
}

} // namespace tessavo::artwork
