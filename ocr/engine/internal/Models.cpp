// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/internal/Models.h"

#include "ocr/engine/CKOVAError.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <system_error>

namespace KOVA::internal {
namespace {

// Used when TESSDATA_PREFIX is unset or empty.
constexpr const char* kDebianModelFolder = "/usr/share/tesseract-ocr/5/tessdata";

// The package is stored beside the model because its ending cannot be derived from the model's
// name: "Latin" belongs to "latn", "HanS" to "hans".
struct ScriptInfo {
  const char* model;
  const char* package;
};

// Rows must stand in the order of the Script enumerators, since InfoOf uses the enumerator's value
// as the index. A swapped row would give languages another script's model without any error.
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

// A language with a model of its own still names its script, because ResolveModels reports the
// scripts along with the models.
constexpr LanguageModel Own(const char* model, Script script) {
  return {model, script};
}
// The null model is the sign for ResolveModels to take the script's model instead, so Aymara is
// read with "Latin".
constexpr LanguageModel Only(Script script) {
  return {nullptr, script};
}
using S = Script;
using L = KOVA_LANGUAGE;

// The code is the search key of FindLanguageModel; several codes may share one model, as both
// kinds of English share "eng".
struct LanguageRow {
  KOVA_LANGUAGE code;
  LanguageModel model;
};

// Every engine language but None. A language gets its own model where Debian ships one,
// otherwise the model of its script.
constexpr LanguageRow kLanguages[] = {
    {L::EnglishUsa, Own("eng", S::Latin)},
    {L::German, Own("deu", S::Latin)},
    {L::French, Own("fra", S::Latin)},
    {L::Spanish, Own("spa", S::Latin)},
    {L::Italian, Own("ita", S::Latin)},
    {L::EnglishUk, Own("eng", S::Latin)},
    {L::Swedish, Own("swe", S::Latin)},
    {L::Danish, Own("dan", S::Latin)},
    {L::Norwegian, Own("nor", S::Latin)},
    {L::Dutch, Own("nld", S::Latin)},
    {L::Portuguese, Own("por", S::Latin)},
    {L::Brazilian, Own("por", S::Latin)},
    {L::Galician, Own("glg", S::Latin)},
    {L::Icelandic, Own("isl", S::Latin)},
    {L::Greek, Own("ell", S::Greek)},
    {L::Czech, Own("ces", S::Latin)},
    {L::Hungarian, Own("hun", S::Latin)},
    {L::Polish, Own("pol", S::Latin)},
    {L::Romanian, Own("ron", S::Latin)},
    {L::Slovak, Own("slk", S::Latin)},
    {L::Croatian, Own("hrv", S::Latin)},
    {L::Serbian, Own("srp", S::Cyrillic)},
    {L::Slovenian, Own("slv", S::Latin)},
    {L::Luxemburg, Own("ltz", S::Latin)},
    {L::Finnish, Own("fin", S::Latin)},
    {L::Turkish, Own("tur", S::Latin)},
    {L::Russian, Own("rus", S::Cyrillic)},
    {L::Byelorussian, Own("bel", S::Cyrillic)},
    {L::Ukrainian, Own("ukr", S::Cyrillic)},
    {L::Macedonian, Own("mkd", S::Cyrillic)},
    {L::Bulgarian, Own("bul", S::Cyrillic)},
    {L::Estonian, Own("est", S::Latin)},
    {L::Lithuanian, Own("lit", S::Latin)},
    {L::Afrikaans, Own("afr", S::Latin)},
    {L::Albanian, Own("sqi", S::Latin)},
    {L::Catalan, Own("cat", S::Latin)},
    {L::IrishGaelic, Own("gle", S::Latin)},
    {L::ScottishGaelic, Own("gla", S::Latin)},
    {L::Basque, Own("eus", S::Latin)},
    {L::Breton, Own("bre", S::Latin)},
    {L::Corsican, Own("cos", S::Latin)},
    {L::Frisian, Own("fry", S::Latin)},
    {L::Nynorsk, Own("nor", S::Latin)},
    {L::Indonesian, Own("ind", S::Latin)},
    {L::Malay, Own("msa", S::Latin)},
    {L::Swahili, Own("swa", S::Latin)},
    {L::Tagalog, Own("fil", S::Latin)},
    {L::Japanese, Own("jpn", S::Japanese)},
    {L::Korean, Own("kor", S::Hangul)},
    {L::ChineseSimplified, Own("chi_sim", S::HanS)},
    {L::ChineseTraditional, Own("chi_tra", S::HanT)},
    {L::Quechua, Own("que", S::Latin)},
    {L::Aymara, Only(S::Latin)},
    {L::Faroese, Own("fao", S::Latin)},
    {L::Friulian, Only(S::Latin)},
    {L::Greenlandic, Only(S::Latin)},
    {L::HaitianCreole, Own("hat", S::Latin)},
    {L::RhaetoRoman, Only(S::Latin)},
    {L::Sardinian, Only(S::Latin)},
    {L::Kurdish, Own("kmr", S::Latin)},
    {L::Cebuano, Own("ceb", S::Latin)},
    {L::Bemba, Only(S::Latin)},
    {L::Chamorro, Only(S::Latin)},
    {L::Fijian, Only(S::Latin)},
    {L::Ganda, Only(S::Latin)},
    {L::Hani, Only(S::Latin)},
    {L::Ido, Only(S::Latin)},
    {L::Interlingua, Only(S::Latin)},
    {L::Kicongo, Only(S::Latin)},
    {L::Kinyarwanda, Only(S::Latin)},
    {L::Malagasy, Only(S::Latin)},
    {L::Maori, Own("mri", S::Latin)},
    {L::Mayan, Only(S::Latin)},
    {L::Minangkabau, Only(S::Latin)},
    {L::Nahuatl, Only(S::Latin)},
    {L::Nyanja, Only(S::Latin)},
    {L::Rundi, Only(S::Latin)},
    {L::Samoan, Only(S::Latin)},
    {L::Shona, Only(S::Latin)},
    {L::Somali, Only(S::Latin)},
    {L::Sotho, Only(S::Latin)},
    {L::Sundanese, Own("sun", S::Latin)},
    {L::Tahitian, Only(S::Latin)},
    {L::Tonga, Own("ton", S::Latin)},
    {L::Tswana, Only(S::Latin)},
    {L::Wolof, Only(S::Latin)},
    {L::Xhosa, Only(S::Latin)},
    {L::Zapotec, Only(S::Latin)},
    {L::Javanese, Own("jav", S::Latin)},
    {L::PidginEnglishNigeria, Only(S::Latin)},
    {L::Occitan, Own("oci", S::Latin)},
    {L::ManxGaelic, Only(S::Latin)},
    {L::TokPisin, Only(S::Latin)},
    {L::Bislama, Only(S::Latin)},
    {L::Hiligaynon, Only(S::Latin)},
    {L::Kapampangan, Only(S::Latin)},
    {L::Balinese, Only(S::Latin)},
    {L::Bikol, Only(S::Latin)},
    {L::Ilocano, Only(S::Latin)},
    {L::Madurese, Only(S::Latin)},
    {L::Waray, Only(S::Latin)},
    {L::SerbianLatin, Own("srp_latn", S::Latin)},
    {L::Latin, Own("lat", S::Latin)},
    {L::Latvian, Own("lav", S::Latin)},
    {L::Hebrew, Own("heb", S::Hebrew)},
    {L::Esperanto, Own("epo", S::Latin)},
    {L::Maltese, Own("mlt", S::Latin)},
    {L::Zulu, Only(S::Latin)},
    {L::AfaanOromo, Only(S::Latin)},
    {L::Asturian, Only(S::Latin)},
    {L::AzeriLatin, Own("aze", S::Latin)},
    {L::Luba, Only(S::Latin)},
    {L::Papiamento, Only(S::Latin)},
    {L::TatarLatin, Only(S::Latin)}, // Tatar (Latin): Debian's tat reads Cyrillic
    {L::TurkmenLatin, Only(S::Latin)},
    {L::Welsh, Own("cym", S::Latin)},
    {L::Arabic, Own("ara", S::Arabic)},
    {L::Farsi, Own("fas", S::Arabic)},
    {L::Mexican, Own("spa", S::Latin)},
    {L::BosnianLatin, Own("bos", S::Latin)},
    {L::BosnianCyrillic, Only(S::Cyrillic)}, // Bosnian (Cyrillic): Debian's bos reads Latin
    {L::Moldovan, Own("ron", S::Latin)},
    {L::GermanSwitzerland, Own("deu", S::Latin)},
    {L::Tetum, Only(S::Latin)},
    {L::Kazakh, Own("kaz", S::Cyrillic)},
    {L::MongolianCyrillic, Own("mon", S::Cyrillic)},
    {L::Uzbek, Own("uzb", S::Latin)},
};

// Rows stand in code order, so that a missing or doubled row shows at compile time.
constexpr bool InCodeOrder() {
  // Each row is compared with the one before it, hence the start at 1. Equal codes fail as well as
  // falling ones, which rules out doubled rows.
  for (size_t row = 1; row < std::size(kLanguages); ++row)
    if (static_cast<int>(kLanguages[row - 1].code) >= static_cast<int>(kLanguages[row].code))
      return false;
  return true;
}
// FindLanguageModel searches by halves and would miss rows if the order were broken.
static_assert(InCodeOrder(), "one row per code, in code order");
// That makes 127 rows. The order check alone would not notice a row left out; a new language code
// needs a new row and a new count here.
static_assert(std::size(kLanguages) == 137 - 1 - 9, "codes 0 to 136 less None and 106 to 114");

// Expects one of the nine scripts; the index is not checked.
const ScriptInfo& InfoOf(Script script) {
  return kScripts[static_cast<size_t>(script)];
}

// The overload with an error code does not throw, so a missing folder or one that cannot be read
// counts as "no such file" and the caller goes on to its next choice.
bool IsFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

} // namespace

// Gives nothing for None and for codes without a row.
std::optional<LanguageModel> FindLanguageModel(KOVA_LANGUAGE code) {
  const auto row = std::lower_bound(
      std::begin(kLanguages), std::end(kLanguages), code,
      [](const LanguageRow& entry, KOVA_LANGUAGE wanted) { return entry.code < wanted; });
  // The search stops at the first row whose code is not below the wanted one. For a code without a
  // row that is the next higher language, or the end of the table, so the match has to be
  // confirmed.
  if (row == std::end(kLanguages) || row->code != code) return std::nullopt;
  return row->model;
}

// The pointer refers to a constant in the table and stays valid for the whole run.
const char* ScriptModelName(Script script) {
  return InfoOf(script).model;
}

// The folder is returned unchecked; a wrong one shows only when a model is looked for in it.
std::filesystem::path ModelFolder() {
  const char* prefix = std::getenv("TESSDATA_PREFIX");
  if (prefix != nullptr && prefix[0] != '\0') return prefix;
  return kDebianModelFolder;
}

// Models and scripts keep the order in which they first appear, but are thinned out separately, so
// their positions do not correspond: German, French and Russian give the models "deu", "fra",
// "rus" and the scripts Latin, Cyrillic.
ModelSet ResolveModels(std::span<const KOVA_LANGUAGE> languages) {
  // Counts the list as given, with None and repeated languages included.
  if (languages.size() > kMaxRecognitionLanguages)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                     "at most 8 recognition languages can be used together, " +
                         std::to_string(languages.size()) + " were given");
  ModelSet set;
  for (const KOVA_LANGUAGE code : languages) {
    // None has no row in the table and would otherwise be reported as unknown.
    if (code == KOVA_LANGUAGE::None) continue;
    const std::optional<LanguageModel> language = FindLanguageModel(code);
    if (!language)
      throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                       "unknown recognition language code " +
                           std::to_string(static_cast<int>(code)));
    // Duplicates are judged by this final name, so two languages without models of their own, such
    // as Aymara and Samoan, load "Latin" once.
    const std::string model = language->model ? language->model : ScriptModelName(language->script);
    if (std::find(set.models.begin(), set.models.end(), model) == set.models.end())
      set.models.push_back(model);
    if (std::find(set.scripts.begin(), set.scripts.end(), language->script) == set.scripts.end())
      set.scripts.push_back(language->script);
  }
  // Reached with an empty list or one of None alone. The scripts are empty then too, so both lists
  // end with one entry.
  if (set.models.empty()) {
    set.models.push_back("eng");
    set.scripts.push_back(Script::Latin);
  }
  return set;
}

// A file directly in the folder wins over one in "script". The prefix belongs to the returned name
// because Tesseract finds a model by its path below the data folder, without the ending: "Latin"
// becomes "script/Latin".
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
                         folder.string() + "; install the Debian package " + ModelPackage(model),
                     ModelPackage(model));
  return *name;
}

// Script models are looked up first, as the rule below would turn "Latin" into
// "tesseract-ocr-Latin".
std::string ModelPackage(const std::string& model) {
  for (const ScriptInfo& script : kScripts)
    if (model == script.model) return script.package;
  std::string package = "tesseract-ocr-" + model;
  // Debian package names cannot hold underscores: "chi_sim" becomes "tesseract-ocr-chi-sim".
  std::replace(package.begin(), package.end(), '_', '-');
  return package;
}

} // namespace KOVA::internal
