// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

#include <optional>

namespace tessavo {

// The main page's two fixed layouts: where each control stands, in window pixels.
// Normal is 800 x 600, zoomed 1280 x 960.
QSize WindowSize(bool zoomed);

// The rectangle of control `id` (a button, the preview, the background) in the layout; nothing
// for an id the page does not have.
std::optional<QRect> ControlRect(int id, bool zoomed);

// Where the strip of the document's pages stands: in the normal window a compact one right of
// the bottom row of buttons, in the zoomed window a tall one under the right column. Neither
// covers a button or the preview.
QRect PageStripRect(bool zoomed);

// The strip along the top of the window that drags it: the background's top 30 rows.
QRect TitleStrip(bool zoomed);

// Corner ellipse of the window's rounded shape.
inline constexpr int kCornerEllipse = 18;

} // namespace tessavo
