// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"
#include "ocr/writers/DocumentWriter.h"

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KOVA::writers {

class DocumentFile;

// A writer of a format made from the layouts of all pages at once, at the end: nothing is
// written before End.
class WholeDocumentWriter final : public DocumentWriter {
public:
  // A document made in memory (TextDocument, RtfDocument, DocxDocument): it is complete before
  // the file is touched.
  using Make = std::string (*)(std::span<const CPageLayout* const> pages);
  // A document that its library writes into the temporary file (XlsxDocument), which ends in
  // `suffix`.
  using Write = void (*)(std::span<const CPageLayout* const> pages, DocumentFile& file);

  explicit WholeDocumentWriter(Make make) : make_(make) {}
  WholeDocumentWriter(Write write, std::string_view suffix) : write_(write), suffix_(suffix) {}

  void Begin(const std::filesystem::path& target) override;
  void AddPage(internal::PageData& page) override;
  void End() override;

private:
  Make make_ = nullptr;
  Write write_ = nullptr;
  std::string suffix_;
  std::filesystem::path target_;
  std::vector<const CPageLayout*> pages_;
};

} // namespace KOVA::writers
