// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/LanguageCatalogue.h"

// The eleven name tables, one source file each, so that a translator touches one file. Each
// returns its constant table: the 135 catalogue languages sorted by name in UTF-16 code-unit
// order.
namespace tessavo::language_names {

LanguageNameTable English();
LanguageNameTable ChineseSimplified();
LanguageNameTable German();
LanguageNameTable Spanish();
LanguageNameTable French();
LanguageNameTable Italian();
LanguageNameTable Japanese();
LanguageNameTable Dutch();
LanguageNameTable Portuguese();
LanguageNameTable Russian();
LanguageNameTable BrazilianPortuguese();

} // namespace tessavo::language_names
