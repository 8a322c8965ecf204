#pragma once

#include <memory>

namespace KOVA {
class CKOVA;
namespace internal {
struct Access;
struct EngineData;
} // namespace internal
} // namespace KOVA

namespace KOVA::DOCUMENT_OUTPUT {

// Writes recognised pages as documents. Handle with value semantics; default-built is empty.
class CDocumentOutput {
public:
  CDocumentOutput() = default;

  // Throws CKOVAError (EmptyHandle) when `engine` is empty.
  static CDocumentOutput Create(const CKOVA& engine);

  bool IsEmpty() const noexcept { return !data_; }

private:
  friend struct KOVA::internal::Access;
  std::shared_ptr<const KOVA::internal::EngineData> data_;
};

} // namespace KOVA::DOCUMENT_OUTPUT
