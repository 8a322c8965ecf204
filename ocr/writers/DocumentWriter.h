// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>

namespace KOVA::internal {
struct PageData;
}

namespace KOVA::writers {

// How each writer takes a document: Begin, then every recognised page in order, then End. The
// target is replaced only by End; a writer dropped before that leaves it as it was. The pages
// must stay as they are until End, and each must have been recognised. Every step throws
// CKOVAError: WriteFailure naming the file and the reason, and what the format adds. After a
// failure the writer can only be dropped.
class DocumentWriter {
public:
  virtual ~DocumentWriter() = default;

  // Starts the document that is to replace `target`.
  virtual void Begin(const std::filesystem::path& target) = 0;
  virtual void AddPage(internal::PageData& page) = 0;
  // Completes the document and moves it over the target.
  virtual void End() = 0;
};

} // namespace KOVA::writers
