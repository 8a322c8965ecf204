// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/LanguageCatalogue.h"

#include "base/SettingsStore.h"
#include "base/Trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tessavo {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One case: what is stored, which interface language is passed, and the indices and trace lines
// that must result. The name doubles as the test's name, so it must be unique and hold only
// letters, digits or underscores.
struct StoredList {
  const char* name;
  int interfaceLanguage;
  std::vector<std::pair<std::string, int>> values; // key in section "Tessavo", value
  std::vector<std::int32_t> expected;
  std::vector<std::string> traces;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of StoredList.
void PrintTo(const StoredList& stored, std::ostream* out) {
  *out << stored.name;
}

class ReadStoredList : public ::testing::TestWithParam<StoredList> {};

TEST_P(ReadStoredList, GivesTheStoredLanguages) {
  MemorySettingsStore store;
  for (const auto& [key, value] : GetParam().values) {
    store.WriteProfileInt(kSettingsSection, key, value);
  }
  TraceCapture traces;
  const RecognitionLanguageList list =
      ReadRecognitionLanguages(store, GetParam().interfaceLanguage);
  EXPECT_THAT(list.Indices(), ElementsAreArray(GetParam().expected));
  // An empty expected list is a check as well: the read must then trace nothing.
  EXPECT_EQ(traces.Lines(), GetParam().traces);
}

// The value stored under key n is 100 + n, so the result shows which keys were read: 100 to 107
// are kept, and 108 to 111 lie beyond the limit of eight.
std::vector<std::pair<std::string, int>> TwelveStored() {
  std::vector<std::pair<std::string, int>> values = {{"OCRScanLanguageCount", 12}};
  for (int n = 0; n < 12; ++n) values.emplace_back("OCRScanLanguage" + std::to_string(n), 100 + n);
  return values;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ReadStoredList,
    ::testing::Values(
        StoredList{"NothingStoredJapanese", 17, {}, {37}, {}},
        StoredList{"NothingStoredUnknownInterface", 1234, {}, {1}, {}},
        StoredList{"NothingStoredNoInterface", 0, {}, {1}, {}},
        StoredList{"CountZeroIgnoresKeys",
                   12,
                   {{"OCRScanLanguageCount", 0}, {"OCRScanLanguage0", 5}},
                   {3},
                   {}},
        StoredList{"FrenchGerman",
                   9,
                   {{"OCRScanLanguageCount", 2}, {"OCRScanLanguage0", 3}, {"OCRScanLanguage1", 2}},
                   {3, 2},
                   {}},
        StoredList{
            "MissingKeyIsEnglishUsa",
            7,
            {{"OCRScanLanguageCount", 3}, {"OCRScanLanguage0", 56}, {"OCRScanLanguage2", 37}},
            {56, 1, 37},
            {}},
        StoredList{"KeysAboveTheCountUnread",
                   9,
                   {{"OCRScanLanguageCount", 1}, {"OCRScanLanguage0", 4}, {"OCRScanLanguage1", 5}},
                   {4},
                   {}},
        StoredList{"CountAboveEightKeepsTheFirstEight",
                   9,
                   TwelveStored(),
                   {100, 101, 102, 103, 104, 105, 106, 107},
                   {"OCRScanLanguageCount 12 out of range, using the first 8 languages\r\n"}},
        StoredList{"NegativeCountGivesTheDefault",
                   25,
                   {{"OCRScanLanguageCount", -3}, {"OCRScanLanguage0", 5}},
                   {32},
                   {"OCRScanLanguageCount -3 out of range, using the default language\r\n"}},
        StoredList{"IndicesOutsideTheRangeReadAsEnglishUsa",
                   9,
                   {{"OCRScanLanguageCount", 4},
                    {"OCRScanLanguage0", -7},
                    {"OCRScanLanguage1", 173},
                    {"OCRScanLanguage2", 0},
                    {"OCRScanLanguage3", 172}},
                   {1, 1, 0, 172},
                   {"OCRScanLanguage0 -7 is no recognition language, using English (USA)\r\n",
                    "OCRScanLanguage1 173 is no recognition language, using English (USA)\r\n"}}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ReadRecognitionLanguages, KeepsAFullListOfEightInStoredOrder) {
  MemorySettingsStore store;
  // Eight is the largest count taken whole. The values are unsorted, so sorting them on the way
  // would show.
  const std::vector<std::int32_t> stored = {37, 1, 56, 2, 3, 159, 26, 172};
  store.WriteProfileInt(kSettingsSection, "OCRScanLanguageCount", 8);
  for (std::size_t n = 0; n < stored.size(); ++n) {
    store.WriteProfileInt(kSettingsSection, "OCRScanLanguage" + std::to_string(n), stored[n]);
  }
  EXPECT_THAT(ReadRecognitionLanguages(store, 9).Indices(), ElementsAreArray(stored));
}

// No language count is stored in the section, so these reads give the default for the "Language"
// value of the moment: 12 leads to 3, -999 to 12, and a missing or zero value to 1.
TEST(ReadRecognitionLanguages, WithoutACodeUsesTheStoredInterfaceLanguageOrEnglish) {
  MemorySettingsStore store;
  EXPECT_THAT(ReadRecognitionLanguages(store).Indices(), ElementsAre(1));
  store.WriteProfileInt(kSettingsSection, "Language", 12);
  EXPECT_THAT(ReadRecognitionLanguages(store).Indices(), ElementsAre(3));
  store.WriteProfileInt(kSettingsSection, "Language", -999);
  EXPECT_THAT(ReadRecognitionLanguages(store).Indices(), ElementsAre(12));
  store.WriteProfileInt(kSettingsSection, "Language", 0);
  EXPECT_THAT(ReadRecognitionLanguages(store).Indices(), ElementsAre(1));
  // Another section is not ours.
  store.WriteProfileInt("Other", "OCRScanLanguageCount", 1);
  store.WriteProfileInt("Other", "OCRScanLanguage0", 5);
  EXPECT_THAT(ReadRecognitionLanguages(store).Indices(), ElementsAre(1));
}

} // namespace
} // namespace tessavo
