// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/StoredSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace tessavo::settings {
namespace {

TEST(StoredSettings, RecognitionLanguageKeysCountFromZeroInDecimal) {
  EXPECT_EQ(RecognitionLanguageKey(0), "OCRScanLanguage0");
  EXPECT_EQ(RecognitionLanguageKey(7), "OCRScanLanguage7");
  EXPECT_EQ(RecognitionLanguageKey(12), "OCRScanLanguage12");
}

TEST(StoredSettings, HandEditedCountsFitTheListOfEight) {
  const struct {
    int stored, usable;
  } cases[] = {{INT_MIN, 0}, {-1, 0}, {0, 0}, {1, 1}, {2, 2}, {8, 8}, {9, 8}, {INT_MAX, 8}};
  for (const auto& c : cases) {
    EXPECT_EQ(UsableRecognitionLanguageCount(c.stored), c.usable) << c.stored;
  }
}

// Valid indices run from 0 to 172. Unlike the counts, a bad index is not moved to the nearest
// limit: 173 gives 1, not 172.
TEST(StoredSettings, IndicesOutsideTheCatalogueRangeReadAsEnglishUsa) {
  const struct {
    int stored, usable;
  } cases[] = {{INT_MIN, 1}, {-1, 1},    {0, 0},   {3, 3},
               {101, 101},   {172, 172}, {173, 1}, {INT_MAX, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(UsableRecognitionLanguageIndex(c.stored), c.usable) << c.stored;
  }
}

TEST(StoredSettings, PlacementRecordIsUsedOnlyWhenExactly44BytesLong) {
  MemorySettingsStore store;
  const WindowPlacementRecord zero{};
  EXPECT_EQ(ReadWindowPlacement(store), zero) << "absent";

  std::vector<std::uint8_t> bytes(44);
  // The values 200 to 243 are distinct and not zero, so a shifted or shortened copy would show.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(200 + i);
  store.WriteProfileBinary(kSettingsSection, kWindowPlacement, bytes);
  const auto record = ReadWindowPlacement(store);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin(), bytes.end()));

  // 88 is twice the record's length and is refused as well; a longer value is not cut down to 44
  // bytes.
  for (const std::size_t size : {0u, 1u, 43u, 45u, 88u}) {
    store.WriteProfileBinary(kSettingsSection, kWindowPlacement,
                             std::vector<std::uint8_t>(size, 0xAB));
    EXPECT_EQ(ReadWindowPlacement(store), zero) << size << " bytes";
  }
}

} // namespace
} // namespace tessavo::settings
