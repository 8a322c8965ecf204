// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/StoredSettings.h"
#include "ocr/engine/KovaLanguage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The catalogue of recognition languages. It ties together the recognition-language index that
// the settings store keeps (0 to 172, of which 135 name a language), the name the user sees in
// the current interface language, and the engine's language code.
//
// Interface languages are given by their interface-language code: 9 English, 4 Chinese
// (Simplified), 7 German, 10 Spanish, 12 French, 16 Italian, 17 Japanese, 19 Dutch, 22 Portuguese,
// 25 Russian, -999 Brazilian Portuguese. Any other code (0 = none chosen, or a value edited by
// hand) is served in English.
namespace tessavo {

class SettingsStore;

// One row of a name table.
struct LanguageNameEntry {
  std::int32_t index;    // recognition-language index
  std::string_view name; // UTF-8, exactly as shown; leading and trailing spaces belong to it
};

inline constexpr std::size_t kLanguageNameCount = 135;
// Recognition-language indices run from 0 to kLastLanguageIndex.
inline constexpr std::int32_t kLastLanguageIndex = 172;
// The most recognition languages used together (settings, store and engine context).
inline constexpr std::size_t kMaxRecognitionLanguages =
    static_cast<std::size_t>(settings::kMaxRecognitionLanguages);
// English (USA): the default of every stored language key.
inline constexpr std::int32_t kEnglishUsaLanguageIndex = 1;

using LanguageNameTable = std::span<const LanguageNameEntry, kLanguageNameCount>;

// True for the eleven interface-language codes that have a name table of their own.
bool HasLanguageNameTable(int interfaceLanguage);

// The 135 languages named in `interfaceLanguage`, sorted by name in UTF-16 code-unit order (not
// by a locale's collation). A code without a table of its own gets the English table. The data
// is static: the span stays valid for the program's run.
LanguageNameTable GetLanguageNameTable(int interfaceLanguage);

// The index of the first entry, in table order, of GetLanguageNameTable(interfaceLanguage) whose
// name equals `name` exactly (same code units; spaces and case count). Two languages may share a
// name in a table; the first one wins. No match gives nullopt.
std::optional<std::int32_t> FindLanguageIndexByName(std::string_view name, int interfaceLanguage);

// The recognition language a user of `interfaceLanguage` gets when none is stored: the
// interface's own language (English (USA) for English and for codes without a table).
std::int32_t GetDefaultRecognitionLanguage(int interfaceLanguage);

// The engine code of a recognition-language index. Every index without an engine language of its
// own, including every index outside 0 to 172, gives KOVA_LANGUAGE::None.
KOVA::KOVA_LANGUAGE LanguageIndexToEngineCode(std::int32_t index);

// A recognition-language list as the settings store keeps it: 1 to 8 indices in stored order.
struct RecognitionLanguageList {
  std::array<std::int32_t, kMaxRecognitionLanguages> indices{};
  std::size_t count = 0;

  std::span<const std::int32_t> Indices() const { return {indices.data(), count}; }
};

// Reads the recognition languages stored in section "Tessavo": "OCRScanLanguageCount" entries
// (0 when absent) from "OCRScanLanguage0" on, each 1 (English (USA)) when absent. A count of 0
// gives the one default language of `interfaceLanguage`. Values that only a hand edit can store
// are traced and tamed: a negative count is read as 0, a count above 8 as its first 8 entries.
// A stored index outside 0 to 172 reads like a missing key: English (USA).
RecognitionLanguageList ReadRecognitionLanguages(const SettingsStore& store, int interfaceLanguage);

// The same for the interface language that recognition runs under: "Language", 9 when absent.
RecognitionLanguageList ReadRecognitionLanguages(const SettingsStore& store);

} // namespace tessavo
