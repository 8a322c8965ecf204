// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <memory>

namespace KOVA {

namespace internal {
struct Access;
struct EngineData;
} // namespace internal

// An engine instance: where the recognition models are. Handle with value semantics: copies
// share the instance; a default-built handle is empty.
class CKOVA {
public:
  CKOVA() = default;

  // A new instance over the models folder: $TESSDATA_PREFIX when set, else Debian's
  // /usr/share/tesseract-ocr/5/tessdata. Throws CKOVAError (MissingModel) when the folder does
  // not exist.
  static CKOVA Create();

  bool IsEmpty() const noexcept { return !data_; }
  // True when both handles refer to the same engine instance (or both are empty).
  friend bool operator==(const CKOVA&, const CKOVA&) = default;
  // The models folder of the instance. Throws CKOVAError (EmptyHandle) on an empty handle.
  const std::filesystem::path& GetModelFolder() const;

private:
  friend struct internal::Access;
  std::shared_ptr<const internal::EngineData> data_;
};

} // namespace KOVA
