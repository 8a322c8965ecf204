#include "ocr/engine/internal/Models.h"

#include "ocr/engine/CKOVAError.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <system_error>

namespace KOVA::internal {
namespace {

constexpr const char* kDebianModelFolder = "/usr/share/tesseract-ocr/5/tessdata";

struct ScriptInfo {
  const char* model;
  const char* package;
};

constexpr std::array<ScriptInfo, 9> kScripts = {{
    {"Latin", "tesseract-ocr-script-latn"},
    {"Cyrillic", "tesseract-ocr-script-cyrl"},
    {"Greek", "tesseract-ocr-script-grek"},
    {"Arabic", "tesseract-ocr-script-arab"},
    {"Hebrew", "tesseract-ocr-script-hebr"},
    {"Japanese", "tesseract-ocr-script-jpan"},
    {"Hangul", "tesseract-ocr-script-hang"},
    {"HanS", "tesseract-ocr-script-hans"},
    {"HanT", "tesseract-ocr-script-hant"},
}};

constexpr LanguageModel Own(const char* model, Script script) {
  return {model, script};
}
constexpr LanguageModel Only(Script script) {
  return {nullptr, script};
}
constexpr LanguageModel kUnknown = {"", Script::Latin}; // codes the engine has no language for

using S = Script;

// Engine codes 0 to 136. A language gets its own model where Debian ships one, otherwise the
// model of its script.
constexpr LanguageModel kLanguages[] = {
    Own("eng", S::Latin),      // 0 English (USA)
    Own("deu", S::Latin),      // 1 German
    Own("fra", S::Latin),      // 2 French
    Own("spa", S::Latin),      // 3 Spanish
    Own("ita", S::Latin),      // 4 Italian
    Own("eng", S::Latin),      // 5 English (UK)
    Own("swe", S::Latin),      // 6 Swedish
    Own("dan", S::Latin),      // 7 Danish
    Own("nor", S::Latin),      // 8 Norwegian
    Own("nld", S::Latin),      // 9 Dutch
    Own("por", S::Latin),      // 10 Portuguese
    Own("por", S::Latin),      // 11 Brazilian
    Own("glg", S::Latin),      // 12 Galician
    Own("isl", S::Latin),      // 13 Icelandic
    Own("ell", S::Greek),      // 14 Greek
    Own("ces", S::Latin),      // 15 Czech
    Own("hun", S::Latin),      // 16 Hungarian
    Own("pol", S::Latin),      // 17 Polish
    Own("ron", S::Latin),      // 18 Romanian
    Own("slk", S::Latin),      // 19 Slovak
    Own("hrv", S::Latin),      // 20 Croatian
    Own("srp", S::Cyrillic),   // 21 Serbian
    Own("slv", S::Latin),      // 22 Slovenian
    Own("ltz", S::Latin),      // 23 Luxemburg
    Own("fin", S::Latin),      // 24 Finnish
    Own("tur", S::Latin),      // 25 Turkish
    Own("rus", S::Cyrillic),   // 26 Russian
    Own("bel", S::Cyrillic),   // 27 Byelorussian
    Own("ukr", S::Cyrillic),   // 28 Ukrainian
    Own("mkd", S::Cyrillic),   // 29 Macedonian
    Own("bul", S::Cyrillic),   // 30 Bulgarian
    Own("est", S::Latin),      // 31 Estonian
    Own("lit", S::Latin),      // 32 Lithuanian
    Own("afr", S::Latin),      // 33 Afrikaans
    Own("sqi", S::Latin),      // 34 Albanian
    Own("cat", S::Latin),      // 35 Catalan
    Own("gle", S::Latin),      // 36 Irish (Gaelic)
    Own("gla", S::Latin),      // 37 Scottish (Gaelic)
    Own("eus", S::Latin),      // 38 Basque
    Own("bre", S::Latin),      // 39 Breton
    Own("cos", S::Latin),      // 40 Corsican
    Own("fry", S::Latin),      // 41 Frisian
    Own("nor", S::Latin),      // 42 Nynorsk
    Own("ind", S::Latin),      // 43 Indonesian
    Own("msa", S::Latin),      // 44 Malay
    Own("swa", S::Latin),      // 45 Swahili
    Own("fil", S::Latin),      // 46 Tagalog
    Own("jpn", S::Japanese),   // 47 Japanese
    Own("kor", S::Hangul),     // 48 Korean
    Own("chi_sim", S::HanS),   // 49 Chinese (Simplified)
    Own("chi_tra", S::HanT),   // 50 Chinese (Traditional)
    Own("que", S::Latin),      // 51 Quechua
    Only(S::Latin),            // 52 Aymara
    Own("fao", S::Latin),      // 53 Faroese
    Only(S::Latin),            // 54 Friulian
    Only(S::Latin),            // 55 Greenlandic
    Own("hat", S::Latin),      // 56 Haitian Creole
    Only(S::Latin),            // 57 Rhaeto-Roman
    Only(S::Latin),            // 58 Sardinian
    Own("kmr", S::Latin),      // 59 Kurdish
    Own("ceb", S::Latin),      // 60 Cebuano
    Only(S::Latin),            // 61 Bemba
    Only(S::Latin),            // 62 Chamorro
    Only(S::Latin),            // 63 Fijian
    Only(S::Latin),            // 64 Ganda
    Only(S::Latin),            // 65 Hani
    Only(S::Latin),            // 66 Ido
    Only(S::Latin),            // 67 Interlingua
    Only(S::Latin),            // 68 Kicongo
    Only(S::Latin),            // 69 Kinyarwanda
    Only(S::Latin),            // 70 Malagasy
    Own("mri", S::Latin),      // 71 Maori
    Only(S::Latin),            // 72 Mayan
    Only(S::Latin),            // 73 Minangkabau
    Only(S::Latin),            // 74 Nahuatl
    Only(S::Latin),            // 75 Nyanja
    Only(S::Latin),            // 76 Rundi
    Only(S::Latin),            // 77 Samoan
    Only(S::Latin),            // 78 Shona
    Only(S::Latin),            // 79 Somali
    Only(S::Latin),            // 80 Sotho
    Own("sun", S::Latin),      // 81 Sundanese
    Only(S::Latin),            // 82 Tahitian
    Own("ton", S::Latin),      // 83 Tonga
    Only(S::Latin),            // 84 Tswana
    Only(S::Latin),            // 85 Wolof
    Only(S::Latin),            // 86 Xhosa
    Only(S::Latin),            // 87 Zapotec
    Own("jav", S::Latin),      // 88 Javanese
    Only(S::Latin),            // 89 Pidgin English (Nigeria)
    Own("oci", S::Latin),      // 90 Occitan
    Only(S::Latin),            // 91 Manx (Gaelic)
    Only(S::Latin),            // 92 Tok Pisin
    Only(S::Latin),            // 93 Bislama
    Only(S::Latin),            // 94 Hiligaynon
    Only(S::Latin),            // 95 Kapampangan
    Only(S::Latin),            // 96 Balinese
    Only(S::Latin),            // 97 Bikol
    Only(S::Latin),            // 98 Ilocano
    Only(S::Latin),            // 99 Madurese
    Only(S::Latin),            // 100 Waray
    kUnknown,                  // 101 no language
    Own("srp_latn", S::Latin), // 102 Serbian (Latin)
    Own("lat", S::Latin),      // 103 Latin
    Own("lav", S::Latin),      // 104 Latvian
    Own("heb", S::Hebrew),     // 105 Hebrew
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,
    kUnknown,                // 106 to 114: no language
    Own("epo", S::Latin),    // 115 Esperanto
    Own("mlt", S::Latin),    // 116 Maltese
    Only(S::Latin),          // 117 Zulu
    Only(S::Latin),          // 118 Afaan Oromo
    Only(S::Latin),          // 119 Asturian
    Own("aze", S::Latin),    // 120 Azeri (Latin)
    Only(S::Latin),          // 121 Luba
    Only(S::Latin),          // 122 Papiamento
    Only(S::Latin),          // 123 Tatar (Latin): Debian's tat reads Cyrillic
    Only(S::Latin),          // 124 Turkmen (Latin)
    Own("cym", S::Latin),    // 125 Welsh
    Own("ara", S::Arabic),   // 126 Arabic
    Own("fas", S::Arabic),   // 127 Farsi
    Own("spa", S::Latin),    // 128 Mexican
    Own("bos", S::Latin),    // 129 Bosnian (Latin)
    Only(S::Cyrillic),       // 130 Bosnian (Cyrillic): Debian's bos reads Latin
    Own("ron", S::Latin),    // 131 Moldovan
    Own("deu", S::Latin),    // 132 German (Switzerland)
    Only(S::Latin),          // 133 Tetum
    Own("kaz", S::Cyrillic), // 134 Kazakh
    Own("mon", S::Cyrillic), // 135 Mongolian (Cyrillic)
    Own("uzb", S::Latin),    // 136 Uzbek
};
static_assert(std::size(kLanguages) == 137, "one entry per engine code 0 to 136");

bool IsUnknown(const LanguageModel& language) {
  return language.model != nullptr && language.model[0] == '\0';
}

const ScriptInfo& InfoOf(Script script) {
  return kScripts[static_cast<size_t>(script)];
}

bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::optional<LanguageModel> FindLanguageModel(KOVA_LANGUAGE code) {
  if (code < 0 || static_cast<size_t>(code) >= std::size(kLanguages)) return std::nullopt;
  const LanguageModel& language = kLanguages[static_cast<size_t>(code)];
  if (IsUnknown(language)) return std::nullopt;
  return language;
}

bool IsKnownLanguage(KOVA_LANGUAGE code) {
  return code == KOVA_LANGUAGE_NONE || FindLanguageModel(code).has_value();
}

const char* ScriptModelName(Script script) {
  return InfoOf(script).model;
}

std::filesystem::path ModelFolder() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  if (prefix != nullptr && prefix[0] != '\0') return prefix;
  return kDebianModelFolder;
}

ModelSet ResolveModels(std::span<const KOVA_LANGUAGE> languages) {
  if (languages.size() > kMaxRecognitionLanguages)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                     "at most 8 recognition languages can be used together, " +
                         std::to_string(languages.size()) + " were given");
  ModelSet set;
  for (const KOVA_LANGUAGE code : languages) {
    if (code == KOVA_LANGUAGE_NONE) continue;
    const std::optional<LanguageModel> language = FindLanguageModel(code);
    if (!language)
      throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                       "unknown recognition language code " + std::to_string(code));
    const std::string model = language->model ? language->model : ScriptModelName(language->script);
    if (std::find(set.models.begin(), set.models.end(), model) == set.models.end())
      set.models.push_back(model);
    if (std::find(set.scripts.begin(), set.scripts.end(), language->script) == set.scripts.end())
      set.scripts.push_back(language->script);
  }
  if (set.models.empty()) {
    set.models.push_back("eng");
    set.scripts.push_back(Script::Latin);
  }
  return set;
}

std::optional<std::string> InstalledModelName(const std::filesystem::path& folder,
                                              const std::string& model) {
  if (IsFile(folder / (model + ".traineddata"))) return model;
  if (IsFile(folder / "script" / (model + ".traineddata"))) return "script/" + model;
  return std::nullopt;
}

std::string RequireModel(const std::filesystem::path& folder, const std::string& model) {
  std::optional<std::string> name = InstalledModelName(folder, model);
  if (!name)
    throw CKOVAError(CKOVAError::Kind::MissingModel,
                     "the recognition model '" + model + "' is not installed in " +
                         folder.string() + "; install the Debian package " + ModelPackage(model));
  return *name;
}

std::string ModelPackage(const std::string& model) {
  for (const ScriptInfo& script : kScripts)
    if (model == script.model) return script.package;
  std::string package = "tesseract-ocr-" + model;
  std::replace(package.begin(), package.end(), '_', '-');
  return package;
}

} // namespace KOVA::internal
