// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/LanguageCatalogue.h"

#include "tests/ocr/Utf16Order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessavo {
namespace {

using test::CompareUtf16;
using test::Utf8ToUtf16;

// The interface-language codes that have a table of their own.
const std::vector<int> kInterfaceLanguages = {9, 4, 7, 10, 12, 16, 17, 19, 22, 25, -999};

// The indices that name no catalogue language.
const std::set<std::int32_t> kNoCatalogueLanguage = {
    0,  14, 16, 27, 64, 80, 81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,
    94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 122, 137, 138, 140, 141, 148, 156, 164};

// Builds the expected index set from the exclusions, so a new language must leave
// kNoCatalogueLanguage or the table tests fail. With 172 as the last index there are 173 values,
// and the 38 excluded ones leave 135 languages.
std::set<std::int32_t> CatalogueIndices() {
  std::set<std::int32_t> indices;
  for (std::int32_t index = 0; index <= kLastLanguageIndex; ++index) {
    if (!kNoCatalogueLanguage.contains(index)) indices.insert(index);
  }
  return indices;
}

// Turns the enumerator into a plain number, so that the case tables can hold integers and a
// failure prints one.
int EngineCode(std::int32_t index) {
  return static_cast<int>(LanguageIndexToEngineCode(index));
}

TEST(Utf16Order, SurrogatesSortBeforeTheTopOfTheBasicPlane) {
  // U+20000 (a CJK character beyond the basic plane) against U+FF08 (fullwidth parenthesis): as
  // bytes or code points U+FF08 comes first, as UTF-16 code units U+20000 does (0xD840 < 0xFF08).
  const std::string beyond = "\U00020000";
  const std::string fullwidth = "\uFF08";
  // std::string compares its chars as unsigned bytes: U+FF08 starts with 0xEF and U+20000 with
  // 0xF0, so the fullwidth form comes first here and second in the next check.
  EXPECT_LT(fullwidth, beyond);
  EXPECT_EQ(CompareUtf16(beyond, fullwidth), std::strong_ordering::less);
  // "Z" is 0x005A and "Á" is 0x00C1, so an accented capital sorts after the whole unaccented
  // alphabet. No locale collation is involved.
  EXPECT_EQ(CompareUtf16("Zulu", "Árabe"), std::strong_ordering::less);
  EXPECT_EQ(CompareUtf16(" ルンディ語", "ロシア語"), std::strong_ordering::less);
  EXPECT_EQ(CompareUtf16("ロシア語", "ロシア語"), std::strong_ordering::equal);
  // These bytes decode to 0xD800, which the surrogate range check refuses. In the next two cases
  // 0xC0 is no accepted lead byte, and 0xE4 announces three bytes where two are left.
  EXPECT_FALSE(Utf8ToUtf16("\xED\xA0\x80").has_value()); // an encoded surrogate
  EXPECT_FALSE(Utf8ToUtf16("\xC0\xAF").has_value());     // an overlong form
  EXPECT_FALSE(Utf8ToUtf16("\xE4\xB8").has_value());     // a cut sequence
}

// The parameter is an interface-language code. The fixture holds no state, and the tests fetch the
// table for their code themselves.
class EveryNameTable : public ::testing::TestWithParam<int> {};

TEST_P(EveryNameTable, HoldsEachCatalogueLanguageOnceSortedByUtf16CodeUnits) {
  const LanguageNameTable table = GetLanguageNameTable(GetParam());
  // A multiset keeps repeated indices. The set comparison at the end finds missing or foreign
  // indices but hides repeats, which the size comparison then reveals.
  std::multiset<std::int32_t> indices;
  for (std::size_t position = 0; position < table.size(); ++position) {
    const LanguageNameEntry& entry = table[position];
    indices.insert(entry.index);
    EXPECT_FALSE(entry.name.empty()) << "position " << position;
    EXPECT_TRUE(Utf8ToUtf16(entry.name).has_value())
        << "position " << position << ": not well-formed UTF-8";
    // CompareUtf16 calls value() on both conversions and would throw on malformed UTF-8, so the
    // order is checked just where both names convert. Bad bytes have already been reported by the
    // check above.
    if (position > 0 && Utf8ToUtf16(entry.name) && Utf8ToUtf16(table[position - 1].name)) {
      // Equal neighbours are allowed, because two languages may share one translated name.
      // Requiring "less" would fail on the Chinese and Japanese tables.
      EXPECT_NE(CompareUtf16(table[position - 1].name, entry.name), std::strong_ordering::greater)
          << "\"" << table[position - 1].name << "\" before \"" << entry.name << "\" at "
          << position;
    }
  }
  EXPECT_EQ(std::set<std::int32_t>(indices.begin(), indices.end()), CatalogueIndices());
  EXPECT_EQ(indices.size(), CatalogueIndices().size()) << "an index appears twice";
}

// Counts the names in a first pass and looks them up in a second. Names used more than once are
// skipped, since a lookup by name can return just one of their indices;
// SharedNamesGiveTheFirstEntryAndSpacesCount covers those.
TEST_P(EveryNameTable, LookupOfEachUniqueNameGivesItsIndex) {
  const int code = GetParam();
  std::map<std::string_view, int> uses;
  for (const LanguageNameEntry& entry : GetLanguageNameTable(code)) ++uses[entry.name];
  for (const LanguageNameEntry& entry : GetLanguageNameTable(code)) {
    if (uses[entry.name] == 1) {
      EXPECT_EQ(FindLanguageIndexByName(entry.name, code), entry.index) << entry.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(InterfaceLanguages, EveryNameTable,
                         ::testing::ValuesIn(kInterfaceLanguages), [](const auto& testCase) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // parameter name, so a minus sign has to be spelled out: -999 becomes
                           // "Minus999".
                           return testCase.param < 0 ? "Minus" + std::to_string(-testCase.param)
                                                     : std::to_string(testCase.param);
                         });

// One expected row, joining what the code under test gives through two calls: the table entry
// (index and name) and the engine code for that index.
struct EnglishRow {
  std::int32_t index;
  std::string_view name;
  int engineCode;
};

// The English table in its stored order, with the engine code of each index.
const EnglishRow kEnglishTable[] = {
    {159, "Afaan Oromo", 118},
    {41, "Afrikaans", 33},
    {42, "Albanian", 34},
    {58, "Arabic", 126},
    {160, "Asturian", 119},
    {60, "Aymara", 52},
    {163, "Azeri (Latin)", 120},
    {150, "Balinese", 96},
    {46, "Basque", 38},
    {105, "Bemba", 61},
    {151, "Bikol", 97},
    {146, "Bislama", 93},
    {167, "Bosnian (Cyrillic)", 130},
    {166, "Bosnian (Latin)", 129},
    {12, "Brazilian", 11},
    {47, "Breton", 39},
    {36, "Bulgarian", 30},
    {72, "Bulgarian-English", 101},
    {33, "Byelorussian", 27},
    {73, "Byelorussian-English", 101},
    {43, "Catalan", 35},
    {69, "Cebuano", 60},
    {106, "Chamorro", 62},
    {56, "Chinese (Simplified)", 49},
    {57, "Chinese (Traditional)", 50},
    {48, "Corsican", 40},
    {23, "Croatian", 20},
    {18, "Czech", 15},
    {8, "Danish", 7},
    {10, "Dutch", 9},
    {6, "English (UK)", 5},
    {1, "English (USA)", 0},
    {107, "Esperanto", 115},
    {38, "Estonian", 31},
    {61, "Faroese", 53},
    {78, "Farsi", 127},
    {108, "Fijian", 63},
    {29, "Finnish", 24},
    {3, "French", 2},
    {49, "Frisian", 41},
    {62, "Friulian", 54},
    {13, "Galician", 12},
    {109, "Ganda", 64},
    {2, "German", 1},
    {170, "German (Switzerland)", 132},
    {17, "Greek", 14},
    {76, "Greek-English", 101},
    {63, "Greenlandic", 55},
    {65, "Haitian Creole", 56},
    {110, "Hani", 65},
    {79, "Hebrew", 105},
    {147, "Hiligaynon", 94},
    {19, "Hungarian", 16},
    {15, "Icelandic", 13},
    {111, "Ido", 66},
    {152, "Ilocano", 98},
    {51, "Indonesian", 43},
    {112, "Interlingua", 67},
    {44, "Irish (Gaelic)", 36},
    {5, "Italian", 4},
    {37, "Japanese", 47},
    {139, "Javanese", 88},
    {149, "Kapampangan", 95},
    {171, "Kazakh", 134},
    {113, "Kicongo", 68},
    {114, "Kinyarwanda", 69},
    {55, "Korean", 48},
    {68, "Kurdish", 59},
    {31, "Latin", 103},
    {40, "Latvian", 104},
    {39, "Lithuanian", 32},
    {158, "Luba", 121},
    {28, "Luxemburg", 23},
    {35, "Macedonian", 29},
    {74, "Macedonian-English", 101},
    {153, "Madurese", 99},
    {115, "Malagasy", 70},
    {52, "Malay", 44},
    {116, "Maltese", 116},
    {144, "Manx (Gaelic)", 91},
    {117, "Maori", 71},
    {118, "Mayan", 72},
    {77, "Mexican", 128},
    {119, "Minangkabau", 73},
    {168, "Moldovan", 131},
    {172, "Mongolian (Cyrillic)", 135},
    {120, "Nahuatl", 74},
    {9, "Norwegian", 8},
    {26, "Numeric", 101},
    {121, "Nyanja", 75},
    {50, "Nynorsk", 42},
    {143, "Occitan", 90},
    {157, "Papiamento", 122},
    {142, "Pidgin English (Nigeria)", 89},
    {20, "Polish", 17},
    {11, "Portuguese", 10},
    {59, "Quechua", 51},
    {66, "Rhaeto-Roman", 57},
    {21, "Romanian", 18},
    {123, "Rundi", 76},
    {32, "Russian", 26},
    {70, "Russian-English", 101},
    {124, "Samoan", 77},
    {67, "Sardinian", 58},
    {45, "Scottish (Gaelic)", 37},
    {24, "Serbian", 21},
    {155, "Serbian (Latin)", 102},
    {75, "Serbian-English", 101},
    {125, "Shona", 78},
    {22, "Slovak", 19},
    {25, "Slovenian", 22},
    {126, "Somali", 79},
    {127, "Sotho", 80},
    {4, "Spanish", 3},
    {128, "Sundanese", 81},
    {53, "Swahili", 45},
    {7, "Swedish", 6},
    {54, "Tagalog", 46},
    {129, "Tahitian", 82},
    {161, "Tatar (Latin)", 123},
    {169, "Tetum", 133},
    {145, "Tok Pisin", 92},
    {130, "Tonga", 83},
    {131, "Tswana", 84},
    {30, "Turkish", 25},
    {162, "Turkmen (Latin)", 124},
    {34, "Ukrainian", 28},
    {71, "Ukrainian-English", 101},
    {165, "Uzbek", 136},
    {154, "Waray", 100},
    {132, "Welsh", 125},
    {133, "Wolof", 85},
    {134, "Xhosa", 86},
    {135, "Zapotec", 87},
    {136, "Zulu", 117},
};

TEST(EnglishTable, IsTheCatalogueInOrderWithEveryEngineCode) {
  const LanguageNameTable table = GetLanguageNameTable(9);
  // The sizes must agree before the loop, which indexes both arrays with one position. ASSERT
  // leaves the test here rather than reading past the end of the shorter one.
  ASSERT_EQ(std::size(kEnglishTable), table.size());
  for (std::size_t position = 0; position < table.size(); ++position) {
    const EnglishRow& row = kEnglishTable[position];
    EXPECT_EQ(table[position].index, row.index) << "position " << position;
    EXPECT_EQ(table[position].name, row.name) << "position " << position;
    // Going through all rows covers the engine code of the whole catalogue, including the indices
    // that map to 101, such as 26 for "Numeric".
    EXPECT_EQ(EngineCode(row.index), row.engineCode) << row.name;
  }
}

TEST(EngineCodes, EveryIndexWithoutAnEngineLanguageGivesNone) {
  // 101 is the numeric value of KOVA_LANGUAGE::None: index 0 is in this set, and NamedCases
  // expects None for it.
  for (const std::int32_t index : kNoCatalogueLanguage) {
    EXPECT_EQ(EngineCode(index), 101) << "index " << index;
  }
  // Numeric and the seven <language>-English pairs have no engine language of their own.
  for (const std::int32_t index : {26, 70, 71, 72, 73, 74, 75, 76}) {
    EXPECT_EQ(EngineCode(index), 101) << "index " << index;
  }
  // Values only a hand edit of the settings can produce.
  for (const std::int32_t index : {-1, 173, 1000, INT_MIN, INT_MAX}) {
    EXPECT_EQ(EngineCode(index), 101) << "index " << index;
  }
}

// Ties enumerator names to numbers, because the other tests compare integers alone. Index 56, for
// instance, must be both ChineseSimplified and 49.
TEST(EngineCodes, NamedCases) {
  EXPECT_EQ(LanguageIndexToEngineCode(0), KOVA::KOVA_LANGUAGE::None);
  EXPECT_EQ(LanguageIndexToEngineCode(1), KOVA::KOVA_LANGUAGE::EnglishUsa);
  EXPECT_EQ(LanguageIndexToEngineCode(56), KOVA::KOVA_LANGUAGE::ChineseSimplified);
  EXPECT_EQ(LanguageIndexToEngineCode(26), KOVA::KOVA_LANGUAGE::None);
  EXPECT_EQ(LanguageIndexToEngineCode(172), KOVA::KOVA_LANGUAGE::MongolianCyrillic);
  EXPECT_EQ(EngineCode(56), 49);
  EXPECT_EQ(EngineCode(172), 135);
}

TEST(DefaultRecognitionLanguage, IsTheInterfacesOwnLanguage) {
  // Keys are interface codes and values are catalogue indices, not engine codes: 4 gives 56, which
  // is "Chinese (Simplified)", and -999 gives 12, "Brazilian". The codes 0, 1 and 123456 have no
  // table and fall back to 1, "English (USA)".
  const std::map<int, std::int32_t> expected = {
      {9, 1},   {4, 56},  {7, 2},   {10, 4},    {12, 3}, {16, 5}, {17, 37},
      {19, 10}, {22, 11}, {25, 32}, {-999, 12}, {0, 1},  {1, 1},  {123456, 1}};
  for (const auto& [code, index] : expected) {
    EXPECT_EQ(GetDefaultRecognitionLanguage(code), index) << "interface language " << code;
  }
}

TEST(NameTables, CodesWithoutATableGetTheEnglishOne) {
  for (const int code : {0, 1, 8, -1, 1033, INT_MIN}) {
    EXPECT_FALSE(HasLanguageNameTable(code)) << code;
    // Comparing data pointers proves that the fallback is the English table itself and not a copy
    // with equal content.
    EXPECT_EQ(GetLanguageNameTable(code).data(), GetLanguageNameTable(9).data()) << code;
    EXPECT_EQ(FindLanguageIndexByName("German", code), 2) << code;
  }
  for (const int code : kInterfaceLanguages) EXPECT_TRUE(HasLanguageNameTable(code)) << code;
}

TEST(FindLanguageIndexByName, MatchesExactlyOrNotAtAll) {
  EXPECT_EQ(FindLanguageIndexByName("English (USA)", 9), 1);
  EXPECT_EQ(FindLanguageIndexByName("Zulu", 9), 136);
  // A lookup neither folds case, trims spaces nor accepts a prefix. The lone byte 0xFF is not
  // valid UTF-8 and must simply miss.
  for (const std::string_view name :
       {"", "german", "German ", " German", "Germ", "English (Usa)", "\xFF"}) {
    EXPECT_EQ(FindLanguageIndexByName(name, 9), std::nullopt) << name;
  }
  // The view is seven characters long and includes the zero byte. A comparison that stopped at the
  // zero, as C string functions do, would wrongly match "German".
  EXPECT_EQ(FindLanguageIndexByName(std::string_view("German\0", 7), 9), std::nullopt);
}

// A translated row worth pinning. An empty position means that just the name is checked, so
// changes elsewhere in that table do not break the row.
struct TellingRow {
  int interfaceLanguage;
  std::int32_t index;
  std::string_view name;
  std::optional<std::size_t> position; // where the row must stand, when that matters
};

// Leading and trailing spaces here belong to the stored names. A leading space (0x0020) sorts
// before any kana, which puts three Japanese names at positions 0 to 2. "Árabe" at 134 is the last
// of 135 entries, right after "Zulu" at 133.
const TellingRow kTellingRows[] = {
    {7, 159, "Afaan Oromo", 0},
    {10, 159, "Afaan Oromo", 0},
    {12, 159, "Afaan Oromo", 0},
    {16, 159, "Afaan Oromo", 0},
    {19, 159, "Afaan Oromo", 0},
    {22, 159, "Afaan Oromo", 0},
    {-999, 159, "Afaan Oromo", 0},
    {4, 107, "世界语", 0},
    {4, 50, "挪威语", 60},
    {4, 9, "挪威语", 61},
    {4, 68, "库尔德语 ", std::nullopt},
    {17, 110, " ハニ語", 0},
    {17, 78, " ファルシ（ペルシャ）語", 1},
    {17, 123, " ルンディ語", 2},
    {17, 32, "ロシア語", std::nullopt},
    {17, 33, "ロシア語", std::nullopt},
    {17, 21, "ローマ語", std::nullopt},
    {17, 66, "ローマ語", std::nullopt},
    {25, 163, "Азербайджанский (латиница)", 0},
    {22, 58, "Árabe", 134},
    {22, 136, "Zulu", 133},
    {-999, 58, "Árabe", 134},
    {-999, 136, "Zulu", 133},
    {-999, 11, "Português (Portugal)", std::nullopt},
    {-999, 12, "Português (Brasil)", std::nullopt},
    {-999, 6, "Inglês britânico ", std::nullopt},
    {7, 2, "Deutsch", std::nullopt},
    {7, 6, "Britisches Englisch", std::nullopt},
};

TEST(TranslatedTables, KeepTheirTellingRows) {
  for (const TellingRow& row : kTellingRows) {
    const LanguageNameTable table = GetLanguageNameTable(row.interfaceLanguage);
    // The search goes by index because a name need not be unique: in table 17, "ロシア語" belongs to
    // both 32 and 33.
    const auto entry = std::find_if(table.begin(), table.end(), [&](const LanguageNameEntry& e) {
      return e.index == row.index;
    });
    // Guards the dereference below. When an index is missing, the test ends here and the remaining
    // rows are not checked.
    ASSERT_NE(entry, table.end()) << row.index;
    EXPECT_EQ(entry->name, row.name)
        << "interface " << row.interfaceLanguage << ", index " << row.index;
    // The offset from the start of the table is the position in sort order, counted from zero.
    if (row.position) {
      EXPECT_EQ(static_cast<std::size_t>(entry - table.begin()), *row.position)
          << "interface " << row.interfaceLanguage << ", " << row.name;
    }
  }
}

TEST(TranslatedTables, ShareNamesOnlyWhereKnown) {
  // A shared name stores the first of its languages whichever the user checks, so any other
  // shared name in a translation would lose a choice.
  const std::map<int, std::set<std::string_view>> known = {{4, {"挪威语"}},
                                                           {17, {"ロシア語", "ローマ語"}}};
  for (const int code : kInterfaceLanguages) {
    std::map<std::string_view, int> uses;
    for (const LanguageNameEntry& entry : GetLanguageNameTable(code)) ++uses[entry.name];
    std::set<std::string_view> shared;
    for (const auto& [name, count] : uses) {
      if (count > 1) shared.insert(name);
    }
    // A code absent from the map must have no shared names at all. The comparison is for equality,
    // so a known shared name that disappears from its table fails too, and the map must be updated
    // with the translation.
    const auto expected = known.find(code);
    EXPECT_EQ(shared, expected == known.end() ? std::set<std::string_view>() : expected->second)
        << "interface " << code;
  }
}

TEST(FindLanguageIndexByName, SharedNamesGiveTheFirstEntryAndSpacesCount) {
  struct Lookup {
    int interfaceLanguage;
    std::string_view name;
    std::optional<std::int32_t> index;
  };
  // Shared names resolve by table order: "ロシア語" gives 32 and not 33, "ローマ語" gives 21 and not 66.
  // Names with an outer space have a twin without it that must miss. "Deutsch" under 9 and
  // "German" under 4 show that the search stays within the given interface's table.
  const Lookup lookups[] = {
      {4, "挪威语", 50}, // Nynorsk stands before Norwegian
      {4, "库尔德语 ", 68},
      {4, "库尔德语", std::nullopt},
      {17, "ロシア語", 32},
      {17, "ローマ語", 21},
      {17, " ハニ語", 110},
      {17, "ハニ語", std::nullopt},
      {-999, "Inglês britânico ", 6},
      {-999, "Inglês britânico", std::nullopt},
      {-999, "Português (Brasil)", 12},
      {22, "Português (Brasil)", 12},
      {7, "Deutsch", 2},
      {9, "Deutsch", std::nullopt},
      {25, "Русский", 32},
      {4, "German", std::nullopt},
  };
  for (const Lookup& lookup : lookups) {
    EXPECT_EQ(FindLanguageIndexByName(lookup.name, lookup.interfaceLanguage), lookup.index)
        << "interface " << lookup.interfaceLanguage << ", \"" << lookup.name << "\"";
  }
}

} // namespace
} // namespace tessavo
