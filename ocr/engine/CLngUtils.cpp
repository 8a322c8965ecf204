#include "ocr/engine/CLngUtils.h"

#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/internal/Models.h"

#include <algorithm>

namespace KOVA {

int CLngUtils::TestCompatibility(std::span<const KOVA_LANGUAGE> languages) {
  internal::ModelSet set;
  try {
    set = internal::ResolveModels(languages);
  } catch (const CKOVAError&) {
    return 0;
  }
  const auto otherScripts = std::count_if(set.scripts.begin(), set.scripts.end(), [](auto script) {
    return script != internal::Script::Latin;
  });
  if (otherScripts > 1) return 0;
  const std::filesystem::path folder = internal::ModelFolder();
  for (const std::string& model : set.models)
    if (!internal::InstalledModelName(folder, model)) return 0;
  return 1;
}

} // namespace KOVA
