// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/KovaTypes.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Where the recognition models are, which model each engine language needs, and which Debian
// package brings it.
namespace KOVA::internal {

enum class Script { Latin, Cyrillic, Greek, Arabic, Hebrew, Japanese, Hangul, HanS, HanT };

struct LanguageModel {
  const char* model; // the language's own model, or nullptr: its script's model
  Script script;
};

// The model of an engine language; nullopt for None and for codes the engine does not know.
std::optional<LanguageModel> FindLanguageModel(KOVA_LANGUAGE code);

// The name of a script's model: "Latin", "Cyrillic", "HanS" ...
const char* ScriptModelName(Script script);

// The models folder: $TESSDATA_PREFIX when set and not empty, else Debian's folder.
std::filesystem::path ModelFolder();

// The models the languages need, in order of first use, each once; {"eng"} when none.
// Throws CKOVAError (InvalidArgument) for more than 8 languages or an unknown code.
struct ModelSet {
  std::vector<std::string> models;
  std::vector<Script> scripts; // of the languages with a model, each once
};
ModelSet ResolveModels(std::span<const KOVA_LANGUAGE> languages);

// The name Tesseract loads `model` by from `folder` ("deu", or "script/Latin" where the models
// are kept in upstream's layout); nullopt when it is not installed.
std::optional<std::string> InstalledModelName(const std::filesystem::path& folder,
                                              const std::string& model);

// Throws CKOVAError (MissingModel) naming the Debian package when `model` is not installed;
// returns the name Tesseract loads it by.
std::string RequireModel(const std::filesystem::path& folder, const std::string& model);

// The Debian package that installs `model`: tesseract-ocr-deu, tesseract-ocr-script-latn ...
std::string ModelPackage(const std::string& model);

} // namespace KOVA::internal
