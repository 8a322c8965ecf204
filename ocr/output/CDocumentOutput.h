// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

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
class CPdfOutput;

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

  // Starts a searchable PDF at `path` that takes its pages one at a time, so that a long
  // document need not keep every page's picture until the end. Uses the picture quality of
  // `parameters`, whatever format they name. Throws CKOVAError: EmptyHandle; WriteFailure as
  // Save does, before any page is added.
  CPdfOutput BeginPdf(const std::filesystem::path& path, const COutputParameters& parameters) const;

  // The `pageCount` recognised pages from `pages` as one HTML document in UTF-8, made in memory
  // for the clipboard. Throws CKOVAError: EmptyHandle (this, a page); InvalidArgument (no pages,
  // a page not recognised).
  std::string Html(const CPage* pages, std::size_t pageCount) const;

private:
  friend struct KOVA::internal::Access;
  std::shared_ptr<const KOVA::internal::EngineData> data_;
};

// A searchable PDF being written a page at a time; see CDocumentOutput::BeginPdf. The target is
// replaced only by Close(); a document dropped before that leaves it as it was.
class CPdfOutput {
public:
  CPdfOutput(CPdfOutput&&) noexcept;
  CPdfOutput& operator=(CPdfOutput&&) noexcept;
  ~CPdfOutput();

  // Adds the recognised page as the next page; afterwards the page's pictures may be released
  // (CPage::ReleasePictures). Throws CKOVAError: EmptyHandle; InvalidArgument (a page not
  // recognised, or one added after Close); WriteFailure; whatever recognising the page again
  // throws. After a failure the document can only be dropped.
  void AddPage(const CPage& page);
  // Does ahead of AddPage the part of adding `page` that needs nothing of the document: making
  // its picture in the form the PDF stores it. For the thread that recognised the page, while
  // the pages before it are added on another; one call at a time per page. Does nothing for a
  // page whose recogniser was reused since. Throws CKOVAError: EmptyHandle; InvalidArgument (a
  // page not recognised); EngineFailure.
  static void PreparePage(const CPage& page);
  // Ends the document and moves it over the target. Throws CKOVAError: InvalidArgument when no
  // page was added; WriteFailure.
  void Close();

private:
  friend class CDocumentOutput;
  struct State;
  explicit CPdfOutput(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

} // namespace KOVA::DOCUMENT_OUTPUT
