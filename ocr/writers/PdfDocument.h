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
struct MixedRaster;

// Writes the pages as a searchable PDF, a page at a time: once a page is added, its picture and
// its recogniser may be let go. Each page is its picture as recognised (upright and straight),
// sized by the picture's resolution, with the recognised text invisible on top where the words
// stand. Each page is stored as it needs: ink on plain paper as one bit a pixel (CCITT G4), pages
// with shades as grey JPEG, pages with colour as colour JPEG, both JPEGs of `qualityFactor` (1
// smallest file to 5 best picture). A page of text on a shaded or coloured ground of 225 dpi or
// more is stored in layers instead: its ground as a JPEG at half the resolution or less, and
// the ink of its words as one bit a pixel (CCITT G4) in its colours (MixedRaster.h), sharper and
// a fraction of the size; such a page without text (a photo) is its ground alone. The document's
// title is `title` (UTF-8), or when it is empty the target's name without its extension; its author
// `author`, or when it is empty the user's name (AccountName); its producer is Tessavo. With
// `archive` it is PDF/A-2b: XMP metadata that names it so and repeats its title, author and dates,
// and an sRGB output intent (the font of the text layer is embedded, and nothing is transparent, in
// every PDF). A page whose recogniser has been reused since is recognised again. Throws CKOVAError
// besides WriteFailure: MissingModel when Tesseract's PDF font is not installed; what recognising
// again throws; from End, InvalidArgument when no page was added.
class PdfWriter final : public DocumentWriter {
public:
  explicit PdfWriter(int qualityFactor, std::string title = {}, bool archive = false,
                     std::string author = {});
  ~PdfWriter() override;
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void Begin(const std::filesystem::path& target) override;
  void AddPage(internal::PageData& page) override;
  void End() override;

private:
  std::unique_ptr<DocumentFile> file_;
  int quality_;
  std::string title_;
  std::string author_;
  bool archive_;
  std::unique_ptr<tesseract::TessPDFRenderer> renderer_;
  std::vector<std::vector<TextRun>> pageRuns_; // words to add to each page's text layer
  std::vector<std::vector<TextRun>> pageMends_; // middle dots the recogniser's results lack
  std::vector<std::shared_ptr<const MixedRaster>> pictures_; // each page's layers, if any
  std::size_t pages_ = 0;
  bool finished_ = false;
};

// Makes the page's picture in the form a PDF stores it, ahead of PdfWriter::AddPage, which would
// otherwise make it itself: on the thread that recognised the page, say, while nothing else uses
// the page. Does nothing when the recogniser no longer holds the page's results. Throws
// CKOVAError (EngineFailure) when Leptonica fails. Made at another quality factor than the
// writer's, the page is made again when it is added.
void PreparePdfPage(internal::PageData& page, int qualityFactor = 3);

// The JPEG quality (0 to 100) of a quality factor; 3, the program's choice, is 85.
int JpegQuality(int qualityFactor);

} // namespace KOVA::writers
