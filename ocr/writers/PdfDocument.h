// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ocr/writers/DocumentWriter.h"
#include "ocr/writers/PdfTextLayer.h"

namespace tesseract {
class TessPDFRenderer;
}

namespace KOVA::internal {
struct PageData;
}

namespace KOVA::writers {

class DocumentFile;

// Writes the pages as a searchable PDF, a page at a time: once a page is added, its picture and
// its recogniser may be let go. Each page is its picture as recognised (upright and straight),
// sized by the picture's resolution, with the recognised text invisible on top where the words
// stand. Each page is stored as it needs: ink on plain paper as one bit a pixel (CCITT G4), pages
// with shades as grey JPEG, pages with colour as colour JPEG, both JPEGs of `qualityFactor` (1
// smallest file to 5 best picture). The document's title is `title` (UTF-8), or when it is empty
// the target's name without its extension; its producer is Tessavo. A page whose recogniser has
// been reused since is recognised again. Throws CKOVAError besides WriteFailure: MissingModel when
// Tesseract's PDF font is not installed; what recognising again throws; from End, InvalidArgument
// when no page was added.
class PdfWriter final : public DocumentWriter {
public:
  explicit PdfWriter(int qualityFactor, std::string title = {});
  ~PdfWriter() override;
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void Begin(const std::filesystem::path& target) override;
  void AddPage(internal::PageData& page) override;
  void End() override;

private:
  std::unique_ptr<DocumentFile> file_;
  std::string quality_;
  std::string title_;
  std::unique_ptr<tesseract::TessPDFRenderer> renderer_;
  std::vector<std::vector<TextRun>> pageRuns_; // words to add to each page's text layer
  std::size_t pages_ = 0;
  bool finished_ = false;
};

// Makes the page's picture in the form a PDF stores it, ahead of PdfWriter::AddPage, which would
// otherwise make it itself: on the thread that recognised the page, say, while nothing else uses
// the page. Does nothing when the recogniser no longer holds the page's results. Throws
// CKOVAError (EngineFailure) when Leptonica fails.
void PreparePdfPage(internal::PageData& page);

// The JPEG quality (0 to 100) of a quality factor; 3, the program's choice, is 85.
int JpegQuality(int qualityFactor);

} // namespace KOVA::writers
