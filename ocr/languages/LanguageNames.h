#pragma once

#include "ocr/LanguageCatalogue.h"

// The eleven name tables, one source file each, so that a translator touches one file. Each
// returns its constant table: the 135 catalogue languages sorted by name in UTF-16 code-unit
// order.
namespace tessavo::language_names {

LanguageNameTable English();

} // namespace tessavo::language_names
