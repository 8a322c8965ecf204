// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/WholeDocumentWriter.h"

#include "ocr/engine/internal/Data.h"
#include "ocr/writers/DocumentFile.h"

namespace KOVA::writers {

void WholeDocumentWriter::Begin(const std::filesystem::path& target) {
  target_ = target;
}

void WholeDocumentWriter::AddPage(internal::PageData& page) {
  pages_.push_back(&*page.layout);
}

void WholeDocumentWriter::End() {
  if (make_) {
    const std::string document = make_(pages_);
    DocumentFile file(target_);
    file.Write(document);
    file.Commit();
    return;
  }
  DocumentFile file(target_, suffix_);
  write_(pages_, file);
  file.Commit();
}

} // namespace KOVA::writers
