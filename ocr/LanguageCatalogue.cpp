// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/LanguageCatalogue.h"

#include "base/SettingsStore.h"
#include "base/StoredSettings.h"
#include "base/Trace.h"
#include "ocr/languages/LanguageNames.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

namespace tessavo {
namespace {

using KOVA::KOVA_LANGUAGE;

// What each interface language brings: its code, its name table and its default recognition
// language (its own language).
struct InterfaceLanguage {
  int code;
  LanguageNameTable (*names)();
  // A catalogue index, not an engine code: 56 is the row of ChineseSimplified in
  // kCatalogueEngineCodes.
  std::int32_t defaultIndex;
};

// English has to stay the first row, because FindInterfaceLanguage falls back on row 0. A new row
// also makes HasLanguageNameTable true for its code, and its default has to be an index with an
// engine code in kCatalogueEngineCodes, or recognition would be given None.
constexpr InterfaceLanguage kInterfaceLanguages[] = {
    {lang::kEnglish, language_names::English, kEnglishUsaLanguageIndex},
    {lang::kChineseSimplified, language_names::ChineseSimplified, 56},
    {lang::kGerman, language_names::German, 2},
    {lang::kSpanish, language_names::Spanish, 4},
    {lang::kFrench, language_names::French, 3},
    {lang::kItalian, language_names::Italian, 5},
    {lang::kJapanese, language_names::Japanese, 37},
    {lang::kDutch, language_names::Dutch, 10},
    {lang::kPortuguese, language_names::Portuguese, 11},
    {lang::kRussian, language_names::Russian, 32},
    {lang::kBrazilian, language_names::BrazilianPortuguese, 12},
};

// Codes without a table of their own (0 = none chosen, or a hand-edited value) are served in
// English.
const InterfaceLanguage& FindInterfaceLanguage(int code) {
  for (const InterfaceLanguage& language : kInterfaceLanguages) {
    if (language.code == code) return language;
  }
  return kInterfaceLanguages[0];
}

// The engine code of every catalogue language, by index. The eight languages with None have no
// engine language of their own.
constexpr std::pair<std::int32_t, KOVA_LANGUAGE> kCatalogueEngineCodes[] = {
    {1, KOVA_LANGUAGE::EnglishUsa},
    {2, KOVA_LANGUAGE::German},
    {3, KOVA_LANGUAGE::French},
    {4, KOVA_LANGUAGE::Spanish},
    {5, KOVA_LANGUAGE::Italian},
    {6, KOVA_LANGUAGE::EnglishUk},
    {7, KOVA_LANGUAGE::Swedish},
    {8, KOVA_LANGUAGE::Danish},
    {9, KOVA_LANGUAGE::Norwegian},
    {10, KOVA_LANGUAGE::Dutch},
    {11, KOVA_LANGUAGE::Portuguese},
    {12, KOVA_LANGUAGE::Brazilian},
    {13, KOVA_LANGUAGE::Galician},
    {15, KOVA_LANGUAGE::Icelandic},
    {17, KOVA_LANGUAGE::Greek},
    {18, KOVA_LANGUAGE::Czech},
    {19, KOVA_LANGUAGE::Hungarian},
    {20, KOVA_LANGUAGE::Polish},
    {21, KOVA_LANGUAGE::Romanian},
    {22, KOVA_LANGUAGE::Slovak},
    {23, KOVA_LANGUAGE::Croatian},
    {24, KOVA_LANGUAGE::Serbian},
    {25, KOVA_LANGUAGE::Slovenian},
    {26, KOVA_LANGUAGE::None},
    {28, KOVA_LANGUAGE::Luxemburg},
    {29, KOVA_LANGUAGE::Finnish},
    {30, KOVA_LANGUAGE::Turkish},
    {31, KOVA_LANGUAGE::Latin},
    {32, KOVA_LANGUAGE::Russian},
    {33, KOVA_LANGUAGE::Byelorussian},
    {34, KOVA_LANGUAGE::Ukrainian},
    {35, KOVA_LANGUAGE::Macedonian},
    {36, KOVA_LANGUAGE::Bulgarian},
    {37, KOVA_LANGUAGE::Japanese},
    {38, KOVA_LANGUAGE::Estonian},
    {39, KOVA_LANGUAGE::Lithuanian},
    {40, KOVA_LANGUAGE::Latvian},
    {41, KOVA_LANGUAGE::Afrikaans},
    {42, KOVA_LANGUAGE::Albanian},
    {43, KOVA_LANGUAGE::Catalan},
    {44, KOVA_LANGUAGE::IrishGaelic},
    {45, KOVA_LANGUAGE::ScottishGaelic},
    {46, KOVA_LANGUAGE::Basque},
    {47, KOVA_LANGUAGE::Breton},
    {48, KOVA_LANGUAGE::Corsican},
    {49, KOVA_LANGUAGE::Frisian},
    {50, KOVA_LANGUAGE::Nynorsk},
    {51, KOVA_LANGUAGE::Indonesian},
    {52, KOVA_LANGUAGE::Malay},
    {53, KOVA_LANGUAGE::Swahili},
    {54, KOVA_LANGUAGE::Tagalog},
    {55, KOVA_LANGUAGE::Korean},
    {56, KOVA_LANGUAGE::ChineseSimplified},
    {57, KOVA_LANGUAGE::ChineseTraditional},
    {58, KOVA_LANGUAGE::Arabic},
    {59, KOVA_LANGUAGE::Quechua},
    {60, KOVA_LANGUAGE::Aymara},
    {61, KOVA_LANGUAGE::Faroese},
    {62, KOVA_LANGUAGE::Friulian},
    {63, KOVA_LANGUAGE::Greenlandic},
    {65, KOVA_LANGUAGE::HaitianCreole},
    {66, KOVA_LANGUAGE::RhaetoRoman},
    {67, KOVA_LANGUAGE::Sardinian},
    {68, KOVA_LANGUAGE::Kurdish},
    {69, KOVA_LANGUAGE::Cebuano},
    {70, KOVA_LANGUAGE::None},
    {71, KOVA_LANGUAGE::None},
    {72, KOVA_LANGUAGE::None},
    {73, KOVA_LANGUAGE::None},
    {74, KOVA_LANGUAGE::None},
    {75, KOVA_LANGUAGE::None},
    {76, KOVA_LANGUAGE::None},
    {77, KOVA_LANGUAGE::Mexican},
    {78, KOVA_LANGUAGE::Farsi},
    {79, KOVA_LANGUAGE::Hebrew},
    {105, KOVA_LANGUAGE::Bemba},
    {106, KOVA_LANGUAGE::Chamorro},
    {107, KOVA_LANGUAGE::Esperanto},
    {108, KOVA_LANGUAGE::Fijian},
    {109, KOVA_LANGUAGE::Ganda},
    {110, KOVA_LANGUAGE::Hani},
    {111, KOVA_LANGUAGE::Ido},
    {112, KOVA_LANGUAGE::Interlingua},
    {113, KOVA_LANGUAGE::Kicongo},
    {114, KOVA_LANGUAGE::Kinyarwanda},
    {115, KOVA_LANGUAGE::Malagasy},
    {116, KOVA_LANGUAGE::Maltese},
    {117, KOVA_LANGUAGE::Maori},
    {118, KOVA_LANGUAGE::Mayan},
    {119, KOVA_LANGUAGE::Minangkabau},
    {120, KOVA_LANGUAGE::Nahuatl},
    {121, KOVA_LANGUAGE::Nyanja},
    {123, KOVA_LANGUAGE::Rundi},
    {124, KOVA_LANGUAGE::Samoan},
    {125, KOVA_LANGUAGE::Shona},
    {126, KOVA_LANGUAGE::Somali},
    {127, KOVA_LANGUAGE::Sotho},
    {128, KOVA_LANGUAGE::Sundanese},
    {129, KOVA_LANGUAGE::Tahitian},
    {130, KOVA_LANGUAGE::Tonga},
    {131, KOVA_LANGUAGE::Tswana},
    {132, KOVA_LANGUAGE::Welsh},
    {133, KOVA_LANGUAGE::Wolof},
    {134, KOVA_LANGUAGE::Xhosa},
    {135, KOVA_LANGUAGE::Zapotec},
    {136, KOVA_LANGUAGE::Zulu},
    {139, KOVA_LANGUAGE::Javanese},
    {142, KOVA_LANGUAGE::PidginEnglishNigeria},
    {143, KOVA_LANGUAGE::Occitan},
    {144, KOVA_LANGUAGE::ManxGaelic},
    {145, KOVA_LANGUAGE::TokPisin},
    {146, KOVA_LANGUAGE::Bislama},
    {147, KOVA_LANGUAGE::Hiligaynon},
    {149, KOVA_LANGUAGE::Kapampangan},
    {150, KOVA_LANGUAGE::Balinese},
    {151, KOVA_LANGUAGE::Bikol},
    {152, KOVA_LANGUAGE::Ilocano},
    {153, KOVA_LANGUAGE::Madurese},
    {154, KOVA_LANGUAGE::Waray},
    {155, KOVA_LANGUAGE::SerbianLatin},
    {157, KOVA_LANGUAGE::Papiamento},
    {158, KOVA_LANGUAGE::Luba},
    {159, KOVA_LANGUAGE::AfaanOromo},
    {160, KOVA_LANGUAGE::Asturian},
    {161, KOVA_LANGUAGE::TatarLatin},
    {162, KOVA_LANGUAGE::TurkmenLatin},
    {163, KOVA_LANGUAGE::AzeriLatin},
    {165, KOVA_LANGUAGE::Uzbek},
    {166, KOVA_LANGUAGE::BosnianLatin},
    {167, KOVA_LANGUAGE::BosnianCyrillic},
    {168, KOVA_LANGUAGE::Moldovan},
    {169, KOVA_LANGUAGE::Tetum},
    {170, KOVA_LANGUAGE::GermanSwitzerland},
    {171, KOVA_LANGUAGE::Kazakh},
    {172, KOVA_LANGUAGE::MongolianCyrillic},
};
// The name tables have this same fixed extent, so a row added here means raising the count and
// adding a name to each table.
static_assert(std::size(kCatalogueEngineCodes) == kLanguageNameCount);
// Looks for neighbours that fail to rise, with >= so that a repeated index counts too: 12, 12
// stops the build just as 13, 12 does, while a gap such as 13, 15 passes.
static_assert(std::adjacent_find(std::begin(kCatalogueEngineCodes), std::end(kCatalogueEngineCodes),
                                 [](const auto& a, const auto& b) { return a.first >= b.first; }) ==
                  std::end(kCatalogueEngineCodes),
              "one row per index, in index order");

// Spreads the rows over 173 slots so that a lookup is a single subscript. This runs while
// compiling, where a row with an index above 172 would be an out-of-range subscript and so an
// error.
constexpr auto kEngineCodeByIndex = [] {
  std::array<KOVA_LANGUAGE, kLastLanguageIndex + 1> codes{};
  // Indices without a row, such as 14, 16, 27 and 64, keep this value; without the fill they would
  // hold the code numbered 0, whatever that is.
  codes.fill(KOVA_LANGUAGE::None);
  for (const auto& [index, code] : kCatalogueEngineCodes) {
    codes[static_cast<std::size_t>(index)] = code;
  }
  return codes;
}();

} // namespace

// Searches the rows itself, because the English fallback of FindInterfaceLanguage would hide an
// unknown code.
bool HasLanguageNameTable(int interfaceLanguage) {
  return std::any_of(
      std::begin(kInterfaceLanguages), std::end(kInterfaceLanguages),
      [=](const InterfaceLanguage& language) { return language.code == interfaceLanguage; });
}

LanguageNameTable GetLanguageNameTable(int interfaceLanguage) {
  return FindInterfaceLanguage(interfaceLanguage).names();
}

std::optional<std::int32_t> FindLanguageIndexByName(std::string_view name, int interfaceLanguage) {
  // UTF-8 byte equality is UTF-16 code-unit equality for the valid UTF-8 of the tables, and
  // invalid input can match nothing.
  const LanguageNameTable table = GetLanguageNameTable(interfaceLanguage);
  // The UTF-16 order of the table can differ from string_view's byte order for characters outside
  // the basic plane, so a binary search with plain comparison could miss a name. A scan from the
  // front depends on no order and finds the first of two equal names.
  const auto found =
      std::find_if(table.begin(), table.end(),
                   [name](const LanguageNameEntry& entry) { return entry.name == name; });
  if (found == table.end()) return std::nullopt;
  return found->index;
}

std::int32_t GetDefaultRecognitionLanguage(int interfaceLanguage) {
  return FindInterfaceLanguage(interfaceLanguage).defaultIndex;
}

KOVA::KOVA_LANGUAGE LanguageIndexToEngineCode(std::int32_t index) {
  // Checked before the cast, which would turn a negative index into a huge subscript. Index 172 is
  // still inside and gives MongolianCyrillic; 173 gives None.
  if (index < 0 || index > kLastLanguageIndex) return KOVA_LANGUAGE::None;
  return kEngineCodeByIndex[static_cast<std::size_t>(index)];
}

// Reads the count first and then that many numbered keys, so entries stored beyond the count are
// ignored. Repeated languages stay in the list as stored.
RecognitionLanguageList ReadRecognitionLanguages(const SettingsStore& store,
                                                 int interfaceLanguage) {
  RecognitionLanguageList list;
  const int storedCount =
      store.GetProfileInt(kSettingsSection, settings::kRecognitionLanguageCount, 0);
  const int count = settings::UsableRecognitionLanguageCount(storedCount);
  // A difference means the stored count had to be changed: -2 becomes 0 and 12 becomes 8, each
  // with its own message. A stored or missing 0 is already usable and leads to the default without
  // a trace.
  if (count != storedCount) {
    TraceF(count == 0 ? "OCRScanLanguageCount %d out of range, using the default language\r\n"
                      : "OCRScanLanguageCount %d out of range, using the first 8 languages\r\n",
           storedCount);
  }
  // Keeps the list from being empty; for interface code 4 the one entry is index 56.
  if (count == 0) {
    list.indices[0] = GetDefaultRecognitionLanguage(interfaceLanguage);
    list.count = 1;
    return list;
  }
  list.count = static_cast<std::size_t>(count);
  for (int n = 0; n < count; ++n) {
    const std::string key = settings::RecognitionLanguageKey(n);
    // A missing key gives English (USA), not the interface's own language, which serves only a
    // count of 0. With a count of 3 and just the first two keys present, the third entry is 1.
    const int stored = store.GetProfileInt(kSettingsSection, key, kEnglishUsaLanguageIndex);
    const int index = settings::UsableRecognitionLanguageIndex(stored);
    // A bad entry is replaced in its place, not dropped, so the count still holds: 2, 500, 3
    // becomes 2, 1, 3.
    if (index != stored) {
      TraceF("%s %d is no recognition language, using English (USA)\r\n", key.c_str(), stored);
    }
    list.indices[static_cast<std::size_t>(n)] = index;
  }
  return list;
}

RecognitionLanguageList ReadRecognitionLanguages(const SettingsStore& store) {
  return ReadRecognitionLanguages(
      store, store.GetProfileInt(kSettingsSection, settings::kLanguage, lang::kEnglish));
}

} // namespace tessavo
