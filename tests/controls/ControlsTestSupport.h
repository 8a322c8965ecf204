// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>

namespace tessavo::test {

// A picture of one colour, `width` x `height` device pixels at `ratio`.
inline QPixmap Solid(QColor colour, int width, int height, qreal ratio = 1.0) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  image.setDevicePixelRatio(ratio);
  return QPixmap::fromImage(image);
}

// What the widget shows, one pixel per device-independent pixel (the offscreen screen is 1x).
inline QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QRgb Rgb(int r, int g, int b) {
  return qRgb(r, g, b);
}

// The smallest rectangle holding every pixel of exactly `colour`; empty when there is none.
inline QRect BoundsOf(const QImage& image, QRgb colour) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFFu) == (colour & 0xFFFFFFu)) {
        bounds |= QRect(x, y, 1, 1);
      }
    }
  }
  return bounds;
}

} // namespace tessavo::test
