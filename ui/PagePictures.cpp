// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PagePictures.h"

#include "app/InterfaceResources.h"

#include <QByteArray>

namespace tessavo {
namespace {

template <typename Load>
QPixmap Picture(Load load, qreal ratio) {
  QPixmap pixmap;
  if (ratio > 1.0) {
    if (const QByteArray twice = load(2); !twice.isEmpty() && pixmap.loadFromData(twice)) {
      // The ratio describes the file, not the screen: even at 1.5, 64 pixels measure 32 units.
      pixmap.setDevicePixelRatio(2.0);
      return pixmap;
    }
  }
  // Also reached when double-size bytes exist but fail to decode.
  if (const QByteArray once = load(1); once.isEmpty() || !pixmap.loadFromData(once))
    return QPixmap();
  return pixmap;
}

} // namespace

QPixmap LoadPicture(const InterfaceResources& resources, int id, qreal ratio) {
  return Picture([&](int scale) { return resources.LoadPicture(id, scale); }, ratio);
}

QPixmap LoadOwnPicture(const InterfaceResources& resources, int id, qreal ratio) {
  return Picture([&](int scale) { return resources.LoadOwnPicture(id, scale); }, ratio);
}

} // namespace tessavo
