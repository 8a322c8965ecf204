// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRgb>

namespace tessavo::artwork {

// The see-through colour of button pictures: the button paints these pixels in its face colour.
inline constexpr QRgb kKeyRed = 0xFFFF0000;
// What an opaque pixel of exactly the key colour becomes, so that it stays visible.
inline constexpr QRgb kAlmostRed = 0xFFFE0000;

// A button picture drawn on transparency, made opaque for a button that shows pure red as its
// face: fully transparent pixels become pure red, partly transparent ones are laid over `matte`
// (the face colour behind the button), and opaque pure red becomes kAlmostRed. The result is
// Format_RGB32.
QImage FlattenOnKey(const QImage& picture, QRgb matte);

} // namespace tessavo::artwork
