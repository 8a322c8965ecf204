// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/WindowPlacement.h"

#include <gmock/gmock.h>

namespace tessavo {
namespace {

TEST(WindowPlacementTest, RecordIsElevenLittleEndianFields) {
  // Right and bottom are exclusive edges in the record: -20 + 800 = 780 and 300 + 600 = 900, where
  // QRect's own right() and bottom() would give 779 and 899.
  const WindowPlacement placement = WindowPlacement::ForNormalWindow(QRect(-20, 300, 800, 600));
  const settings::WindowPlacementRecord record = placement.ToRecord();
  const settings::WindowPlacementRecord expected{
      44, 0, 0, 0,  0, 0, 0, 0,  1, 0, 0, 0,                    // length, flags, show normal
      0xFF, 0xFF, 0xFF, 0xFF,  0xFF, 0xFF, 0xFF, 0xFF,          // minimised position -1, -1
      0xFF, 0xFF, 0xFF, 0xFF,  0xFF, 0xFF, 0xFF, 0xFF,          // maximised position -1, -1
      0xEC, 0xFF, 0xFF, 0xFF,  0x2C, 0x01, 0, 0,                // left -20, top 300
      0x0C, 0x03, 0, 0,  0x84, 0x03, 0, 0};                     // right 780, bottom 900
  EXPECT_EQ(record, expected);
  EXPECT_EQ(WindowPlacement::FromRecord(record), placement);
  EXPECT_TRUE(placement.Valid());
  EXPECT_EQ(placement.NormalTopLeft(), QPoint(-20, 300));

  const WindowPlacement zero = WindowPlacement::FromRecord({});
  EXPECT_FALSE(zero.Valid());
  EXPECT_EQ(zero.ToRecord(), settings::WindowPlacementRecord{});
}

} // namespace
} // namespace tessavo
