// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/KovaTypes.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace KOVA {

namespace internal {
struct Access;
struct ContextData;
} // namespace internal

// The languages and text properties a page is recognised with. Handle with value semantics;
// a default-built handle is empty.
class COcrContext {
public:
  // Text properties the engine takes; every other value is refused.
  static constexpr int kTextTypeNormal = 0;          // printed text
  static constexpr int kTextSpacingAuto = 2;         // proportional or fixed pitch, found per line
  static constexpr unsigned kNoOptions = 0;          // no further options
  static constexpr int kTextDirectionHorizontal = 0; // lines run across the page

  COcrContext() = default;

  // A context for up to 8 languages, in the order given; the first model leads the recogniser.
  // None (101) adds no model; when no model is left, English is used. Throws CKOVAError:
  // InvalidArgument for more than 8 languages, an unknown code or an unsupported text property;
  // MissingModel, naming the Debian package, when a model needed is not installed.
  static COcrContext Create(std::span<const KOVA_LANGUAGE> languages, int textType, int textSpacing,
                            unsigned options, int textDirection);

  bool IsEmpty() const noexcept { return !data_; }
  // True when both handles refer to the same object (or both are empty).
  friend bool operator==(const COcrContext&, const COcrContext&) = default;
  // The languages as given. Throws CKOVAError (EmptyHandle) on an empty handle.
  const std::vector<KOVA_LANGUAGE>& GetLanguages() const;
  // The recognition models used, in order, e.g. {"deu", "eng"}. Throws on an empty handle.
  const std::vector<std::string>& GetModels() const;

private:
  friend struct internal::Access;
  std::shared_ptr<const internal::ContextData> data_;
};

} // namespace KOVA
