#pragma once

#include "ocr/engine/KovaTypes.h"

#include <span>

namespace KOVA {

class CLngUtils {
public:
  // Non-zero when the languages can be recognised together: at most 8 known codes whose models
  // are all installed, spanning at most one script besides Latin. None (101) needs no model; a list
  // that needs none needs English.
  static int TestCompatibility(std::span<const KOVA_LANGUAGE> languages);
};

} // namespace KOVA
