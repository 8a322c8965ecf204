// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace KOVA {

// The recognition engine's language codes, 0 to 136, as the recognition context and the
// compatibility test take them. The recognition-language catalogue maps each catalogue language
// to one of these (LanguageIndexToEngineCode); the comment names that catalogue index and its
// English catalogue name, so the engine can tie each code to a recognition model.
//
// None (101) asks for no language of its own: the engine adds nothing for it. Codes 106 to 114
// belong to no catalogue language and are never produced by the catalogue.
enum class KOVA_LANGUAGE : std::int32_t {
  EnglishUsa = 0,            // index 1, "English (USA)"
  German = 1,                // index 2, "German"
  French = 2,                // index 3, "French"
  Spanish = 3,               // index 4, "Spanish"
  Italian = 4,               // index 5, "Italian"
  EnglishUk = 5,             // index 6, "English (UK)"
  Swedish = 6,               // index 7, "Swedish"
  Danish = 7,                // index 8, "Danish"
  Norwegian = 8,             // index 9, "Norwegian"
  Dutch = 9,                 // index 10, "Dutch"
  Portuguese = 10,           // index 11, "Portuguese"
  Brazilian = 11,            // index 12, "Brazilian": Brazilian Portuguese
  Galician = 12,             // index 13, "Galician"
  Icelandic = 13,            // index 15, "Icelandic"
  Greek = 14,                // index 17, "Greek"
  Czech = 15,                // index 18, "Czech"
  Hungarian = 16,            // index 19, "Hungarian"
  Polish = 17,               // index 20, "Polish"
  Romanian = 18,             // index 21, "Romanian"
  Slovak = 19,               // index 22, "Slovak"
  Croatian = 20,             // index 23, "Croatian"
  Serbian = 21,              // index 24, "Serbian": Cyrillic script
  Slovenian = 22,            // index 25, "Slovenian"
  Luxemburg = 23,            // index 28, "Luxemburg": Luxembourgish
  Finnish = 24,              // index 29, "Finnish"
  Turkish = 25,              // index 30, "Turkish"
  Russian = 26,              // index 32, "Russian"
  Byelorussian = 27,         // index 33, "Byelorussian": Belarusian
  Ukrainian = 28,            // index 34, "Ukrainian"
  Macedonian = 29,           // index 35, "Macedonian"
  Bulgarian = 30,            // index 36, "Bulgarian"
  Estonian = 31,             // index 38, "Estonian"
  Lithuanian = 32,           // index 39, "Lithuanian"
  Afrikaans = 33,            // index 41, "Afrikaans"
  Albanian = 34,             // index 42, "Albanian"
  Catalan = 35,              // index 43, "Catalan"
  IrishGaelic = 36,          // index 44, "Irish (Gaelic)"
  ScottishGaelic = 37,       // index 45, "Scottish (Gaelic)"
  Basque = 38,               // index 46, "Basque"
  Breton = 39,               // index 47, "Breton"
  Corsican = 40,             // index 48, "Corsican"
  Frisian = 41,              // index 49, "Frisian"
  Nynorsk = 42,              // index 50, "Nynorsk": Norwegian Nynorsk
  Indonesian = 43,           // index 51, "Indonesian"
  Malay = 44,                // index 52, "Malay"
  Swahili = 45,              // index 53, "Swahili"
  Tagalog = 46,              // index 54, "Tagalog"
  Japanese = 47,             // index 37, "Japanese"
  Korean = 48,               // index 55, "Korean"
  ChineseSimplified = 49,    // index 56, "Chinese (Simplified)"
  ChineseTraditional = 50,   // index 57, "Chinese (Traditional)"
  Quechua = 51,              // index 59, "Quechua"
  Aymara = 52,               // index 60, "Aymara"
  Faroese = 53,              // index 61, "Faroese"
  Friulian = 54,             // index 62, "Friulian"
  Greenlandic = 55,          // index 63, "Greenlandic": Kalaallisut
  HaitianCreole = 56,        // index 65, "Haitian Creole"
  RhaetoRoman = 57,          // index 66, "Rhaeto-Roman": Romansh
  Sardinian = 58,            // index 67, "Sardinian"
  Kurdish = 59,              // index 68, "Kurdish"
  Cebuano = 60,              // index 69, "Cebuano"
  Bemba = 61,                // index 105, "Bemba"
  Chamorro = 62,             // index 106, "Chamorro"
  Fijian = 63,               // index 108, "Fijian"
  Ganda = 64,                // index 109, "Ganda": Luganda
  Hani = 65,                 // index 110, "Hani"
  Ido = 66,                  // index 111, "Ido"
  Interlingua = 67,          // index 112, "Interlingua"
  Kicongo = 68,              // index 113, "Kicongo": Kongo
  Kinyarwanda = 69,          // index 114, "Kinyarwanda"
  Malagasy = 70,             // index 115, "Malagasy"
  Maori = 71,                // index 117, "Maori"
  Mayan = 72,                // index 118, "Mayan"
  Minangkabau = 73,          // index 119, "Minangkabau"
  Nahuatl = 74,              // index 120, "Nahuatl"
  Nyanja = 75,               // index 121, "Nyanja": Chichewa
  Rundi = 76,                // index 123, "Rundi": Kirundi
  Samoan = 77,               // index 124, "Samoan"
  Shona = 78,                // index 125, "Shona"
  Somali = 79,               // index 126, "Somali"
  Sotho = 80,                // index 127, "Sotho": Sesotho
  Sundanese = 81,            // index 128, "Sundanese"
  Tahitian = 82,             // index 129, "Tahitian"
  Tonga = 83,                // index 130, "Tonga"
  Tswana = 84,               // index 131, "Tswana"
  Wolof = 85,                // index 133, "Wolof"
  Xhosa = 86,                // index 134, "Xhosa"
  Zapotec = 87,              // index 135, "Zapotec"
  Javanese = 88,             // index 139, "Javanese"
  PidginEnglishNigeria = 89, // index 142, "Pidgin English (Nigeria)"
  Occitan = 90,              // index 143, "Occitan"
  ManxGaelic = 91,           // index 144, "Manx (Gaelic)"
  TokPisin = 92,             // index 145, "Tok Pisin"
  Bislama = 93,              // index 146, "Bislama"
  Hiligaynon = 94,           // index 147, "Hiligaynon"
  Kapampangan = 95,          // index 149, "Kapampangan"
  Balinese = 96,             // index 150, "Balinese"
  Bikol = 97,                // index 151, "Bikol"
  Ilocano = 98,              // index 152, "Ilocano"
  Madurese = 99,             // index 153, "Madurese"
  Waray = 100,               // index 154, "Waray"
  None = 101,         // no language of its own (Numeric and the seven <language>-English pairs)
  SerbianLatin = 102, // index 155, "Serbian (Latin)"
  Latin = 103,        // index 31, "Latin"
  Latvian = 104,      // index 40, "Latvian"
  Hebrew = 105,       // index 79, "Hebrew"
  // 106 to 114: no catalogue language
  Esperanto = 115,         // index 107, "Esperanto"
  Maltese = 116,           // index 116, "Maltese"
  Zulu = 117,              // index 136, "Zulu"
  AfaanOromo = 118,        // index 159, "Afaan Oromo": Oromo
  Asturian = 119,          // index 160, "Asturian"
  AzeriLatin = 120,        // index 163, "Azeri (Latin)": Azerbaijani
  Luba = 121,              // index 158, "Luba"
  Papiamento = 122,        // index 157, "Papiamento"
  TatarLatin = 123,        // index 161, "Tatar (Latin)"
  TurkmenLatin = 124,      // index 162, "Turkmen (Latin)"
  Welsh = 125,             // index 132, "Welsh"
  Arabic = 126,            // index 58, "Arabic"
  Farsi = 127,             // index 78, "Farsi": Persian
  Mexican = 128,           // index 77, "Mexican": Mexican Spanish
  BosnianLatin = 129,      // index 166, "Bosnian (Latin)"
  BosnianCyrillic = 130,   // index 167, "Bosnian (Cyrillic)"
  Moldovan = 131,          // index 168, "Moldovan"
  GermanSwitzerland = 132, // index 170, "German (Switzerland)"
  Tetum = 133,             // index 169, "Tetum"
  Kazakh = 134,            // index 171, "Kazakh"
  MongolianCyrillic = 135, // index 172, "Mongolian (Cyrillic)"
  Uzbek = 136,             // index 165, "Uzbek"
};

// The highest code the engine knows.
inline constexpr std::int32_t kLastLanguageCode = 136;

} // namespace KOVA
