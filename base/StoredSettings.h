// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/SettingsStore.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The keys of the settings section and the sound reading of values a person may have edited by
// hand. The program itself writes only values in range; these helpers keep an out-of-range value
// from reaching code that indexes arrays or trusts a record's size.
namespace tessavo::settings {

// Interface-language code; 0 or absent: none chosen yet.
inline constexpr std::string_view kLanguage = "Language";
// Number of stored recognition languages, 1 to 8; 0 or absent: the interface language's default.
inline constexpr std::string_view kRecognitionLanguageCount = "OCRScanLanguageCount";
// Scan colour mode: 1 colour, anything else grey.
inline constexpr std::string_view kScanColor = "OCRScanColor";
// Scans made by hand cleaned as they end (page found against the desk, straightened, evenly
// spaced): 0 no, anything else or absent yes.
inline constexpr std::string_view kCleanScans = "CleanScans";
// Main window layout: 1 large, 0 small.
inline constexpr std::string_view kMaxWnd = "MaxWnd";
// Main window placement, a 44-byte record.
inline constexpr std::string_view kWindowPlacement = "WP";

// The most recognition languages a list holds (settings dialog, store and engine alike).
inline constexpr int kMaxRecognitionLanguages = 8;
// Recognition-language indices run from 0 to 172.
inline constexpr int kRecognitionLanguageIndexCount = 173;
// The index a missing "OCRScanLanguage%d" key stands for: English (USA).
inline constexpr int kDefaultRecognitionLanguageIndex = 1;
// Size of the stored window placement record.
inline constexpr std::size_t kWindowPlacementSize = 44;

// "OCRScanLanguage" followed by n in decimal: the key of list entry n.
inline std::string RecognitionLanguageKey(int n) {
  return "OCRScanLanguage" + std::to_string(n);
}

// The stored count as a list length that fits the callers' arrays of 8: a negative count reads
// as 0 (the interface language's one default language), a count above 8 keeps the first 8.
inline int UsableRecognitionLanguageCount(int stored) {
  if (stored < 0) return 0;
  return stored > kMaxRecognitionLanguages ? kMaxRecognitionLanguages : stored;
}

// A stored index outside 0..172 reads like a missing key: English (USA).
inline int UsableRecognitionLanguageIndex(int stored) {
  return stored >= 0 && stored < kRecognitionLanguageIndexCount ? stored
                                                                : kDefaultRecognitionLanguageIndex;
}

using WindowPlacementRecord = std::array<std::uint8_t, kWindowPlacementSize>;

// The stored placement record; all zero when "WP" is absent or not exactly 44 bytes long, as a
// record of another size cannot be told apart from garbage.
inline WindowPlacementRecord ReadWindowPlacement(const SettingsStore& store) {
  WindowPlacementRecord record{};
  const auto bytes = store.GetProfileBinary(kSettingsSection, kWindowPlacement);
  if (bytes.size() == record.size()) std::copy(bytes.begin(), bytes.end(), record.begin());
  return record;
}

} // namespace tessavo::settings

namespace tessavo {

// Interface-language codes, as kept under "Language". Each equals the Windows primary language
// identifier of its language, except Brazilian Portuguese, which has none of its own. 0 means
// that no language has been chosen yet.
namespace lang {
inline constexpr int kNone = 0;
inline constexpr int kEnglish = 9;
inline constexpr int kChineseSimplified = 4;
inline constexpr int kGerman = 7;
inline constexpr int kSpanish = 10;
inline constexpr int kFrench = 12;
inline constexpr int kItalian = 16;
inline constexpr int kJapanese = 17;
inline constexpr int kDutch = 19;
inline constexpr int kPortuguese = 22;
inline constexpr int kRussian = 25;
inline constexpr int kBrazilian = -999;
} // namespace lang

} // namespace tessavo
