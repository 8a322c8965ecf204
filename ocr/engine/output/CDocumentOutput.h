#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

namespace KOVA {
class CKOVA;
class CPage;
namespace internal {
struct Access;
struct EngineData;
} // namespace internal
} // namespace KOVA

namespace KOVA::DOCUMENT_OUTPUT {

class COutputParameters;

// Writes recognised pages as documents. Handle with value semantics; default-built is empty.
class CDocumentOutput {
public:
  CDocumentOutput() = default;

  // Throws CKOVAError (EmptyHandle) when `engine` is empty.
  static CDocumentOutput Create(const CKOVA& engine);

  bool IsEmpty() const noexcept { return !data_; }

  // Writes the `pageCount` recognised pages from `pages` as one document at `path`, in the format
  // of `parameters`. The path is used as given: no extension is added or checked. An existing file
  // is replaced only once the new document is complete, so a failure leaves it as it was.
  // Throws CKOVAError: EmptyHandle (this, the parameters, a page); InvalidArgument (no pages, a
  // page not recognised); WriteFailure naming the file and the reason (folder missing, no
  // permission, disk full); for PDF, whatever recognising a page again throws.
  void Save(const std::filesystem::path& path, const COutputParameters& parameters,
            const CPage* pages, std::size_t pageCount) const;

private:
  friend struct KOVA::internal::Access;
  std::shared_ptr<const KOVA::internal::EngineData> data_;
};

} // namespace KOVA::DOCUMENT_OUTPUT
