// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "artwork/render/LabelLayout.h"
#include "artwork/render/SvgTemplate.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>

#include <array>
#include <optional>

namespace tessavo::artwork {

// The window's face colour behind the editing buttons, which partly transparent button pixels are
// laid over.
inline constexpr QRgb kCanvas = 0xFFEEF1F5;

// The colours of one button state, handed to the plate and icon templates as placeholders:
// @PLATE@, @BORDER@, @ICON@, @SOFT@ (the icon's tinted areas), @SHADOW@ (opacity of the shadow
// under the plate). `sink` moves icon and label down and right by that many pixels (1x).
struct ButtonState {
  const char* name;
  const char* plate;
  const char* border;
  const char* icon;
  const char* soft;
  const char* label;
  const char* shadow;
  int sink;
};

// Normal, mouse over, pressed, disabled: the order of the picture ids of a button.
extern const std::array<ButtonState, 4> kButtonStates;

// What a button picture is made of. The plate and the icon are SVG templates; the plate fills
// the whole picture, the icon sits in the upper part when there is a label and in the middle
// otherwise.
struct ButtonArt {
  QString plateSvg;
  QString iconSvg;
  int size = 0;                     // the picture is size x size at 1x
  std::optional<LabelLayout> label; // laid out in ButtonLabelBox(size)
};

// The room for the label of a button of `size`.
LabelBox ButtonLabelBox(int size);

// One state of a button at `scale` (1 or 2), flattened on the red key.
QImage ComposeButton(const ButtonArt& art, const ButtonState& state, int scale);

// A preview background of `size`: a light area with `artSvg` `artWidth` wide in the middle and
// the hint under it.
struct PreviewArt {
  QString artSvg;
  QSize size;
  int artWidth = 0;
  LabelLayout hint;
};

// The room for the hint of a preview of `size`, with its largest font size `textPx`.
LabelBox PreviewHintBox(QSize size, int textPx);

// The preview background at `scale`, opaque.
QImage ComposePreview(const PreviewArt& art, int scale);

// The SVG at `svgPath`, with `values` in its placeholders, rendered to `size` times `scale`.
// Opaque output unless the drawing leaves pixels transparent.
QImage RenderSvg(const QString& svgPath, QSize size, int scale, const Substitutions& values);

} // namespace tessavo::artwork
