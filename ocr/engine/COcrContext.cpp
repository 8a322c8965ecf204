// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/COcrContext.h"

#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/internal/Models.h"

namespace KOVA {
namespace {

void RequireValue(const char* what, long value, long expected) {
  if (value != expected)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                     std::string(what) + " " + std::to_string(value) + " is not supported");
}

} // namespace

COcrContext COcrContext::Create(std::span<const KOVA_LANGUAGE> languages, int textType,
                                int textSpacing, unsigned options, int textDirection) {
  RequireValue("text type", textType, kTextTypeNormal);
  RequireValue("text spacing", textSpacing, kTextSpacingAuto);
  RequireValue("context option", static_cast<long>(options), kNoOptions);
  RequireValue("text direction", textDirection, kTextDirectionHorizontal);

  auto data = std::make_shared<internal::ContextData>();
  // The codes are copied because the span only borrows the caller's memory.
  data->languages.assign(languages.begin(), languages.end());
  internal::ModelSet models = internal::ResolveModels(languages);
  data->models = std::move(models.models);
  data->scripts = std::move(models.scripts);
  data->modelFolder = internal::ModelFolder();
  // Keeps loadNames parallel to models: entry n is what RequireModel gave for model n.
  for (const std::string& model : data->models)
    data->loadNames.push_back(internal::RequireModel(data->modelFolder, model));
  COcrContext context;
  context.data_ = std::move(data);
  return context;
}

const std::vector<KOVA_LANGUAGE>& COcrContext::GetLanguages() const {
  return internal::Access::Require(*this, "recognition context").languages;
}

const std::vector<std::string>& COcrContext::GetModels() const {
  return internal::Access::Require(*this, "recognition context").models;
}

} // namespace KOVA
