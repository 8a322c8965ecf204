#include "ui/WindowPlacement.h"

#include <array>

namespace tessavo {
namespace {

std::int32_t Field(const settings::WindowPlacementRecord& record, std::size_t index) {
  const std::size_t at = index * 4;
  const std::uint32_t value = std::uint32_t{record[at]} | std::uint32_t{record[at + 1]} << 8 |
                              std::uint32_t{record[at + 2]} << 16 |
                              std::uint32_t{record[at + 3]} << 24;
  return static_cast<std::int32_t>(value);
}

void SetField(settings::WindowPlacementRecord& record, std::size_t index, std::int32_t field) {
  const auto value = static_cast<std::uint32_t>(field);
  for (std::size_t byte = 0; byte < 4; ++byte)
    record[index * 4 + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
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
  placement.right = frame.left() + frame.width();
  placement.bottom = frame.top() + frame.height();
  return placement;
}

} // namespace tessavo
