// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>
#include <QString>

class QWidget;

// The look the settings dialog shares with the main window: its canvas and ink, the teal accent,
// white pages with quiet frames.
namespace tessavo::settings_look {

// Space around a page's content and between its parts, in device-independent pixels.
inline constexpr int kPageMargin = 14;
inline constexpr int kSpacing = 8;

// `palette` in the main window's colours, disabled texts in a pale slate.
QPalette DialogPalette(QPalette palette);

// Makes `page` a white surface that fills its own background.
void SetUpPage(QWidget& page);

// Makes the selection in `view` a light accent tint with ink text, for lists whose checks matter
// more than which row is current.
void QuietSelection(QWidget& view);

// The style sheet of a dialog button: the accent-filled default (`primary`) or a white one.
QString ButtonStyle(bool primary);

} // namespace tessavo::settings_look
