// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/KovaTypes.h"

#include <span>
#include <string>

namespace KOVA {

class CLngUtils {
public:
  // Non-zero when the languages can be recognised together: at most 8 known codes whose models
  // are all installed, spanning at most one script besides Latin. None (101) needs no model; a list
  // that needs none needs English.
  static int TestCompatibility(std::span<const KOVA_LANGUAGE> languages);

  // The Debian package that installs the model `language` is recognised with, when that model is
  // missing; empty when it is installed, and for None and codes the engine does not know. Looks
  // at the models folder only: no recogniser is started.
  static std::string MissingModelPackage(KOVA_LANGUAGE language);
};

} // namespace KOVA
