// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowLayout.h"

#include "ui/PageButtons.h"

#include <array>

namespace tessavo {
namespace {

// One row of the table; both rectangles are in window pixels, so switching layout needs no
// scaling.
struct Place {
  int id;
  QRect normal;
  QRect zoomed;
};

// The rows step by 101 (76, 177, 278, 379), which leaves one free pixel between neighbouring
// buttons.
constexpr int kColumn = 100; // the side columns' buttons are square
// Likewise one pixel apart: a button at x 226 ends before 284, and the next starts at 285.
constexpr int kTool = 58;    // the bottom row's buttons are square
constexpr QSize kTitleButton(24, 20);

// Every control of the page in both layouts.
const std::array<Place, 20> kPlaces{{
    {control_id::kBackground, QRect(0, 0, 800, 600), QRect(0, 0, 1280, 960)},
    {control_id::kPreview, QRect(149, 76, 502, 400), QRect(149, 78, 982, 760)},
    {control_id::kHelp, QRect(QPoint(632, 6), kTitleButton), QRect(QPoint(1103, 6), kTitleButton)},
    {control_id::kMinimize, QRect(QPoint(672, 6), kTitleButton),
     QRect(QPoint(1143, 6), kTitleButton)},
    {control_id::kZoom, QRect(QPoint(712, 6), kTitleButton), QRect(QPoint(1183, 6), kTitleButton)},
    {control_id::kExit, QRect(QPoint(752, 6), kTitleButton), QRect(QPoint(1223, 6), kTitleButton)},
    {control_id::kSaveImage, QRect(9, 76, kColumn, kColumn), QRect(9, 78, kColumn, kColumn)},
    {control_id::kSaveText, QRect(9, 177, kColumn, kColumn), QRect(9, 179, kColumn, kColumn)},
    {control_id::kPdf, QRect(9, 278, kColumn, kColumn), QRect(9, 280, kColumn, kColumn)},
    {control_id::kWord, QRect(9, 379, kColumn, kColumn), QRect(9, 381, kColumn, kColumn)},
    {control_id::kPasteOcrContent, QRect(691, 76, kColumn, kColumn),
     QRect(1171, 78, kColumn, kColumn)},
    {control_id::kPasteText, QRect(691, 177, kColumn, kColumn), QRect(1171, 179, kColumn, kColumn)},
    {control_id::kSetting, QRect(691, 278, kColumn, kColumn), QRect(1171, 280, kColumn, kColumn)},
    {control_id::kPrintImage, QRect(691, 379, kColumn, kColumn),
     QRect(1171, 381, kColumn, kColumn)},
    {control_id::kRotateLeft, QRect(226, 506, kTool, kTool), QRect(466, 866, kTool, kTool)},
    {control_id::kRotateRight, QRect(285, 506, kTool, kTool), QRect(525, 866, kTool, kTool)},
    {control_id::kFlip, QRect(344, 506, kTool, kTool), QRect(584, 866, kTool, kTool)},
    {control_id::kMirror, QRect(403, 506, kTool, kTool), QRect(643, 866, kTool, kTool)},
    {control_id::kTrim, QRect(462, 506, kTool, kTool), QRect(702, 866, kTool, kTool)},
    {control_id::kDownload, QRect(521, 506, kTool, kTool), QRect(761, 866, kTool, kTool)},
}};

} // namespace

QSize WindowSize(bool zoomed) { return zoomed ? QSize(1280, 960) : QSize(800, 600); }

// A linear search is enough for twenty entries. The first match wins, so an id must stand in the
// table only once.
std::optional<QRect> ControlRect(int id, bool zoomed) {
  for (const Place& place : kPlaces)
    if (place.id == id) return zoomed ? place.zoomed : place.normal;
  return std::nullopt;
}

QRect PageStripRect(bool zoomed) {
  return zoomed ? QRect(1171, 488, kColumn, 460) : QRect(590, 488, 201, 104);
}

QRect TitleStrip(bool zoomed) {
  // Dereferenced without a test, which holds only as long as kBackground keeps its entry in the
  // table.
  QRect strip = *ControlRect(control_id::kBackground, zoomed);
  strip.setHeight(30);
  return strip;
}

} // namespace tessavo
