// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/render/RedKey.h"

namespace tessavo::artwork {
namespace {

// Adding 127 rounds to nearest: 10 over 0 at alpha 243 is 2430 / 255 = 9.53 and gives 10, not 9.
int Blend(int over, int under, int alpha) {
  return (over * alpha + under * (255 - alpha) + 127) / 255;
}

} // namespace

QImage FlattenOnKey(const QImage& picture, QRgb matte) {
  // Straight alpha: the colour of a faint edge pixel is its own, not darkened by its alpha.
  const QImage source = picture.convertToFormat(QImage::Format_ARGB32);
  QImage flat(source.size(), QImage::Format_RGB32);
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
    auto* out = reinterpret_cast<QRgb*>(flat.scanLine(y));
    for (int x = 0; x < source.width(); ++x) {
      const QRgb pixel = in[x];
      const int alpha = qAlpha(pixel);
      QRgb result = kKeyRed;
      if (alpha == 255) {
        result = pixel;
      } else if (alpha > 0) {
        result =
            qRgb(Blend(qRed(pixel), qRed(matte), alpha), Blend(qGreen(pixel), qGreen(matte), alpha),
                 Blend(qBlue(pixel), qBlue(matte), alpha));
      }
      // Tested after blending, since a blend can also land on the key colour, as red over a red
      // matte does.
      if (alpha > 0 && (result | 0xFF000000) == kKeyRed) result = kAlmostRed;
      out[x] = result | 0xFF000000;
    }
  }
  return flat;
}

} // namespace tessavo::artwork
