// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/CLngUtils.h"

#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/internal/Models.h"

#include <algorithm>
#include <optional>
#include <string>

namespace KOVA {

int CLngUtils::TestCompatibility(std::span<const KOVA_LANGUAGE> languages) {
  internal::ModelSet set;
  try {
    set = internal::ResolveModels(languages);
  } catch (const CKOVAError&) {
    // A list that ResolveModels refuses is an answer here, not an error.
    return 0;
  }
  const auto otherScripts = std::count_if(set.scripts.begin(), set.scripts.end(), [](auto script) {
    return script != internal::Script::Latin;
  });
  // Latin with one other script counts 1 and passes; a second other script makes 2 and fails.
  if (otherScripts > 1) return 0;
  const std::filesystem::path folder = internal::ModelFolder();
  for (const std::string& model : set.models)
    if (!internal::InstalledModelName(folder, model)) return 0;
  return 1;
}

std::string CLngUtils::MissingModelPackage(KOVA_LANGUAGE language) {
  const std::optional<internal::LanguageModel> needed = internal::FindLanguageModel(language);
  if (!needed) return {};
  // A language without a model of its own is looked up by the model of its script.
  const std::string model =
      needed->model ? needed->model : internal::ScriptModelName(needed->script);
  if (internal::InstalledModelName(internal::ModelFolder(), model)) return {};
  return internal::ModelPackage(model);
}

} // namespace KOVA
