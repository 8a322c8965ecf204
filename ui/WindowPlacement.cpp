// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowPlacement.h"

#include "base/ByteOrder.h"

#include <array>

namespace tessavo {
namespace {

// `index` counts fields, not bytes: field 7 (left) starts at byte 28. The cast brings back the
// sign, so stored 0xFFFFFFFF reads as -1.
std::int32_t Field(const settings::WindowPlacementRecord& record, std::size_t index) {
  return static_cast<std::int32_t>(ReadLittleEndian32(record, index * 4));
}

void SetField(settings::WindowPlacementRecord& record, std::size_t index, std::int32_t field) {
  WriteLittleEndian32(record, index * 4, static_cast<std::uint32_t>(field));
}

} // namespace

WindowPlacement WindowPlacement::FromRecord(const settings::WindowPlacementRecord& record) {
  WindowPlacement placement;
  placement.length = Field(record, 0);
  placement.flags = Field(record, 1);
  placement.showCommand = Field(record, 2);
  placement.minPosition = QPoint(Field(record, 3), Field(record, 4));
  placement.maxPosition = QPoint(Field(record, 5), Field(record, 6));
  placement.left = Field(record, 7);
  placement.top = Field(record, 8);
  placement.right = Field(record, 9);
  placement.bottom = Field(record, 10);
  return placement;
}

settings::WindowPlacementRecord WindowPlacement::ToRecord() const {
  settings::WindowPlacementRecord record{};
  const std::array<std::int32_t, 11> fields{length,          flags, showCommand, minPosition.x(),
                                            minPosition.y(), maxPosition.x(), maxPosition.y(),
                                            left,            top,   right,       bottom};
  // The position in the array is the field number that FromRecord reads back.
  for (std::size_t i = 0; i < fields.size(); ++i) SetField(record, i, fields[i]);
  return record;
}

WindowPlacement WindowPlacement::ForNormalWindow(const QRect& frame) {
  WindowPlacement placement;
  placement.length = kLength;
  placement.showCommand = kShowNormal;
  placement.minPosition = QPoint(-1, -1);
  placement.maxPosition = QPoint(-1, -1);
  placement.left = frame.left();
  placement.top = frame.top();
  // QRect::right() is the last column inside, one less than the exclusive edge stored here: left
  // 100 and width 800 give 900, where right() would give 899.
  placement.right = frame.left() + frame.width();
  placement.bottom = frame.top() + frame.height();
  return placement;
}

} // namespace tessavo
