// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/settings/SettingsLook.h"

#include <QColor>
#include <QWidget>

namespace tessavo::settings_look {
namespace {

// These constants serve several roles: kSurface is also the text colour on the accent, and
// kPaleInk also the Dark role, so changing one shifts more than its name suggests.
const QColor kCanvas(0xEE, 0xF1, 0xF5);
const QColor kInk(0x1E, 0x29, 0x3B);
const QColor kMutedInk(0x64, 0x74, 0x8B);
const QColor kPaleInk(0x94, 0xA3, 0xB8);
const QColor kAccent(0x0E, 0x7C, 0x86);
const QColor kSurface(0xFF, 0xFF, 0xFF);
const QColor kFrame(0xD6, 0xDC, 0xE5);
const QColor kPlate(0xE2, 0xE8, 0xF0);
const QColor kAccentTint(0xDD, 0xEF, 0xF0);

} // namespace

QPalette DialogPalette(QPalette palette) {
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Window, kCanvas);
    palette.setColor(group, QPalette::WindowText, kInk);
    palette.setColor(group, QPalette::Text, kInk);
    palette.setColor(group, QPalette::ButtonText, kInk);
    palette.setColor(group, QPalette::PlaceholderText, kMutedInk);
    palette.setColor(group, QPalette::Highlight, kAccent);
    palette.setColor(group, QPalette::HighlightedText, kSurface);
  }
  // These roles are the same in all three groups, so a disabled field keeps its white base and
  // only its text and highlight fade.
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, kSurface);
    palette.setColor(group, QPalette::AlternateBase, kCanvas);
    palette.setColor(group, QPalette::Button, kSurface);
    palette.setColor(group, QPalette::Light, kSurface);
    palette.setColor(group, QPalette::Midlight, kPlate);
    palette.setColor(group, QPalette::Mid, kFrame);
    palette.setColor(group, QPalette::Dark, kPaleInk);
  }
  palette.setColor(QPalette::Disabled, QPalette::Window, kCanvas);
  palette.setColor(QPalette::Disabled, QPalette::WindowText, kPaleInk);
  palette.setColor(QPalette::Disabled, QPalette::Text, kPaleInk);
  palette.setColor(QPalette::Disabled, QPalette::ButtonText, kPaleInk);
  palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, kPaleInk);
  palette.setColor(QPalette::Disabled, QPalette::Highlight, kPlate);
  return palette;
}

void SetUpPage(QWidget& page) {
  QPalette palette = page.palette();
  // Without a group argument, setColor covers active, inactive and disabled alike.
  palette.setColor(QPalette::Window, kSurface);
  page.setPalette(palette);
  // A plain child widget does not paint its Window colour by default, so the parent's canvas would
  // show through.
  page.setAutoFillBackground(true);
}

void QuietSelection(QWidget& view) {
  QPalette palette = view.palette();
  for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Highlight, kAccentTint);
    palette.setColor(group, QPalette::HighlightedText, kInk);
  }
  view.setPalette(palette);
}

QString ButtonStyle(bool primary) {
  // One rule set for both; only the colours differ.
  const QString rules = QStringLiteral(
      "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
      " padding: 5px 18px; min-width: 60px; }"
      "QPushButton:hover { background: %4; }"
      "QPushButton:pressed { background: %5; }"
      "QPushButton:focus { border: 1px solid %6; }");
  // The arguments fill %1 to %6 in order: fill, text, border, hover, pressed, focus border. name()
  // gives "#rrggbb", so kAccent becomes "#0e7c86".
  if (primary)
    return rules.arg(kAccent.name(), kSurface.name(), kAccent.name(),
                     QColor(0x0B, 0x6B, 0x74).name(), QColor(0x09, 0x5A, 0x62).name(),
                     QColor(0x06, 0x4E, 0x55).name());
  return rules.arg(kSurface.name(), kInk.name(), QColor(0xCB, 0xD5, 0xE1).name(),
                   QColor(0xF1, 0xF5, 0xF9).name(), kPlate.name(), kAccent.name());
}

} // namespace tessavo::settings_look
