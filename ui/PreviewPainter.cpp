// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PreviewPainter.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QRegion>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace tessavo {
namespace {

const QColor kPictureGround(171, 171, 171);
const QColor kTrimColour(255, 0, 0);
// The note box: a pale yellow that stands out from the preview's grey and blue, a darker rim, and
// near-black text.
const QColor kNoteGround(255, 248, 214, 245);
const QColor kNoteRim(201, 160, 40);
const QColor kNoteText(33, 33, 33);
const QColor kCommandGround(255, 255, 255);

// The outline of the rectangle from `start` (included) to `end` (excluded), whichever way the
// drag went; nothing when it has no width or height.
void DrawTrimOutline(QPainter& painter, QPoint start, QPoint end) {
  const int left = start.x() <= end.x() ? start.x() : end.x() + 1;
  const int right = start.x() <= end.x() ? end.x() - 1 : start.x();
  const int top = start.y() <= end.y() ? start.y() : end.y() + 1;
  const int bottom = start.y() <= end.y() ? end.y() - 1 : start.y();
  if (left > right || top > bottom) return;
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  painter.fillRect(QRect(left, top, width, 1), kTrimColour);
  painter.fillRect(QRect(left, bottom, width, 1), kTrimColour);
  painter.fillRect(QRect(left, top, 1, height), kTrimColour);
  painter.fillRect(QRect(right, top, 1, height), kTrimColour);
}

} // namespace

PreviewGeometry FitPicture(int width, int height, float xScale, float yScale, QSize client) {
  const float scaledWidth = static_cast<float>(width) * xScale;
  const float scaledHeight = static_cast<float>(height) * yScale;
  // Written so that a NaN scale fails as well.
  if (!(scaledWidth >= 1.0f && scaledHeight >= 1.0f) || client.width() <= 0 || client.height() <= 0)
    return {};
  const int sx = page::TruncateToInt(scaledWidth);
  const int sy = page::TruncateToInt(scaledHeight);
  int dw = std::min(sx, client.width());
  int dh = std::min(sy, client.height());
  const float rx = static_cast<float>(sx) / static_cast<float>(dw);
  const float ry = static_cast<float>(sy) / static_cast<float>(dh);
  float scale = 0;
  if (ry > rx) {
    dw = page::TruncateToInt(static_cast<float>(sx) / ry);
    scale = ry;
  } else {
    dh = page::TruncateToInt(static_cast<float>(sy) / rx);
    scale = rx;
  }
  const int x0 = client.width() > dw ? (client.width() - dw) / 2 : 0;
  return {scale, QRect(x0, 0, dw, dh)};
}

// The preview's copy of the page, reduced and resampled by the page layer, drawn here.
class PreviewPainter::ReducedPage {
public:
  void NoteChange(bool rowsAdded) { cells_.NoteChange(rowsAdded); }

  // Draws `page` into the rectangle D of `geometry`, at the painter's device pixel ratio.
  void Show(QPainter& painter, const PageImageView& page, const PreviewGeometry& geometry,
            QSize client) {
    const QPaintDevice* device = painter.device();
    const qreal ratio = device != nullptr ? device->devicePixelRatio() : 1.0;
    const QRect& shown = geometry.displayed;
    const int width = std::max(1, qRound(shown.width() * ratio));
    const int height = std::max(1, qRound(shown.height() * ratio));
    cells_.Update(page, page::ChooseReductionFactors(page, client.width(),
                                                     static_cast<double>(ratio), width, height));
    const QSize clientPixels = (QSizeF(client) * ratio).toSize();
    const page::PageReduction::Picture picture =
        cells_.Render(width, height,
                      static_cast<std::size_t>(clientPixels.width() + 1) * 4 *
                          static_cast<std::size_t>(clientPixels.height() + 1));
    QImage image(picture.pixels, picture.width, picture.height,
                 static_cast<qsizetype>(picture.lineBytes),
                 picture.grey ? QImage::Format_Grayscale8 : QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // At a fractional ratio the picture may fall short of D by part of a pixel.
    if (width != shown.width() * ratio || height != shown.height() * ratio)
      painter.fillRect(shown, kPictureGround);
    painter.drawImage(QPointF(shown.x(), shown.y()), image);
  }

private:
  page::PageReduction cells_;
};

PreviewPainter::PreviewPainter() : reduced_(std::make_unique<ReducedPage>()) {}

PreviewPainter::~PreviewPainter() = default;

void PreviewPainter::PageChanged(bool rowsAdded) {
  reduced_->NoteChange(rowsAdded);
}

PreviewGeometry PreviewPainter::Draw(QPainter& painter, const PageImageView& page, QSize client,
                                     const QPixmap& background, const QPixmap& busyPicture,
                                     bool busy, std::optional<std::pair<QPoint, QPoint>> trim) {
  painter.save();
  PreviewGeometry geometry;
  if (page.bits == nullptr) {
    painter.drawPixmap(0, 0, background);
    // The next picture starts afresh (in the memory of this one: a scan follows).
    reduced_->NoteChange(false);
  } else {
    // The grey covers the whole background, which is therefore not drawn; nor is the grey
    // under the picture, where the picture covers it.
    const QRect ground(QPoint(0, 0), background.deviceIndependentSize().toSize());
    geometry = FitPicture(page.width, page.height, page.xScale, page.yScale, client);
    const QRect& shown = geometry.displayed;
    if (shown.isEmpty() || !page::PageReduction::Readable(page)) {
      painter.fillRect(ground, kPictureGround);
    } else {
      for (const QRect& part : QRegion(ground).subtracted(QRegion(shown)))
        painter.fillRect(part, kPictureGround);
      reduced_->Show(painter, page, geometry, client);
    }
  }
  if (trim) DrawTrimOutline(painter, trim->first, trim->second);
  if (busy && !busyPicture.isNull()) {
    const QRect place =
        BusyPlace(client, geometry.displayed, busyPicture.deviceIndependentSize().toSize());
    if (!place.isEmpty()) painter.drawPixmap(place, busyPicture);
  }
  painter.restore();
  return geometry;
}

QRect PreviewPainter::BusyPlace(QSize client, const QRect& displayed, QSize picture) {
  if (picture.isEmpty()) return {};
  if (displayed.isEmpty())
    return QRect(QPoint((client.width() - picture.width()) / 2,
                        (client.height() - picture.height()) / 2),
                 picture);
  // The strips the page leaves free: below it (where a scan's next rows come), left and right.
  const QRect strips[] = {
      QRect(0, displayed.bottom() + 1, client.width(), client.height() - displayed.bottom() - 1),
      QRect(0, 0, displayed.left(), client.height()),
      QRect(displayed.right() + 1, 0, client.width() - displayed.right() - 1, client.height()),
  };
  QRect best;
  double bestScale = 0;
  for (const QRect& strip : strips) {
    if (strip.isEmpty()) continue;
    const double scale =
        std::min({1.0, static_cast<double>(strip.width()) / picture.width(),
                  static_cast<double>(strip.height()) / picture.height()});
    if (scale <= bestScale) continue;
    const QSize size(static_cast<int>(picture.width() * scale),
                     static_cast<int>(picture.height() * scale));
    bestScale = scale;
    best = QRect(strip.left() + (strip.width() - size.width()) / 2,
                 strip.top() + (strip.height() - size.height()) / 2, size.width(), size.height());
  }
  // Shrunk to a speck it would say nothing: then it is left out.
  constexpr double kSmallestScale = 0.25;
  if (bestScale < kSmallestScale || best.isEmpty()) return {};
  return best;
}

void PreviewPainter::DrawNote(QPainter& painter, QSize client, const QString& note) {
  if (note.isEmpty() || client.isEmpty()) return;
  constexpr int kMargin = 10;  // from the preview's edges to the box
  constexpr int kPadding = 10; // from the box's rim to the text
  constexpr int kGap = 6;      // between the text and the command
  const qsizetype lineEnd = note.lastIndexOf(QLatin1Char('\n'));
  const QString text = lineEnd < 0 ? note : note.left(lineEnd);
  const QString command = lineEnd < 0 ? QString() : note.mid(lineEnd + 1);

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QFont textFont = painter.font();
  QFont commandFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  commandFont.setPointSizeF(textFont.pointSizeF() > 0 ? textFont.pointSizeF()
                                                      : commandFont.pointSizeF());
  commandFont.setBold(true);
  const int width = std::max(1, client.width() - 2 * (kMargin + kPadding));
  const QRect unbounded(0, 0, width, client.height());
  const int flags = Qt::AlignLeft | Qt::TextWordWrap;
  const QRect textSize = QFontMetrics(textFont).boundingRect(unbounded, flags, text);
  const QRect commandSize = command.isEmpty()
                                ? QRect()
                                : QFontMetrics(commandFont).boundingRect(unbounded, flags, command);
  const int commandHeight = command.isEmpty() ? 0 : commandSize.height() + kGap + 4;
  const int height =
      std::min(textSize.height() + commandHeight + 2 * kPadding, client.height() - 2 * kMargin);

  const QRectF box(kMargin + 0.5, client.height() - kMargin - height + 0.5,
                   client.width() - 2 * kMargin - 1, height - 1);
  painter.setPen(QPen(kNoteRim, 1));
  painter.setBrush(kNoteGround);
  painter.drawRoundedRect(box, 6, 6);
  painter.setClipRect(box);
  const int left = kMargin + kPadding;
  int top = static_cast<int>(box.top()) + kPadding;
  painter.setPen(kNoteText);
  painter.setFont(textFont);
  painter.drawText(QRect(left, top, width, textSize.height()), flags, text);
  if (!command.isEmpty()) {
    top += textSize.height() + kGap;
    const QRect line(left, top, width, commandSize.height() + 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kCommandGround);
    painter.drawRoundedRect(QRectF(line).adjusted(-4, 0, 4, 0), 3, 3);
    painter.setPen(kNoteText);
    painter.setFont(commandFont);
    painter.drawText(line.adjusted(0, 2, 0, -2), flags, command);
  }
  painter.restore();
}

} // namespace tessavo
