// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/StoredSettings.h"

#include <QPoint>
#include <QRect>

#include <cstdint>

namespace tessavo {

// The stored placement of the main window ("WP"): eleven little-endian 32-bit fields, 44 bytes:
// length, flags, show command, minimised position (x, y), maximised position (x, y), normal
// rectangle (left, top, right, bottom; right and bottom exclusive).
struct WindowPlacement {
  static constexpr std::int32_t kLength = 44;
  static constexpr std::int32_t kShowNormal = 1;

  std::int32_t length = 0;
  std::int32_t flags = 0;
  std::int32_t showCommand = 0;
  QPoint minPosition;
  QPoint maxPosition;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;

  // The record as stored; an all-zero record reads as all zero fields.
  static WindowPlacement FromRecord(const settings::WindowPlacementRecord& record);
  settings::WindowPlacementRecord ToRecord() const;

  // A record of a shown window with frame geometry `frame`.
  static WindowPlacement ForNormalWindow(const QRect& frame);

  // Whether the record describes a placement at all (a stored record, not the zero one).
  bool Valid() const { return length == kLength; }
  QPoint NormalTopLeft() const { return {left, top}; }

  bool operator==(const WindowPlacement&) const = default;
};

} // namespace tessavo
