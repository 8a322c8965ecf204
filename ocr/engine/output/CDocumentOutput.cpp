#include "ocr/engine/output/CDocumentOutput.h"

#include "ocr/engine/CKOVA.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/CPage.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/output/OutputParameters.h"
#include "ocr/writers/DocumentFile.h"
#include "ocr/writers/DocxDocument.h"
#include "ocr/writers/PdfDocument.h"
#include "ocr/writers/RtfDocument.h"
#include "ocr/writers/TextDocument.h"
#include "ocr/writers/XlsxDocument.h"

#include <string>
#include <vector>

namespace KOVA::DOCUMENT_OUTPUT {

CDocumentOutput CDocumentOutput::Create(const CKOVA& engine) {
  CDocumentOutput output;
  output.data_ = KOVA::internal::Access::Data(engine);
  if (!output.data_) KOVA::internal::Access::ThrowEmpty("engine");
  return output;
}

void CDocumentOutput::Save(const std::filesystem::path& path, const COutputParameters& parameters,
                           const CPage* pages, std::size_t pageCount) const {
  if (!data_) KOVA::internal::Access::ThrowEmpty("document output");
  const OutputSettings& settings = parameters.GetSettings();
  if (pages == nullptr || pageCount == 0)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "there is no page to write");

  std::vector<KOVA::internal::PageData*> pageData;
  std::vector<const CPageLayout*> layouts;
  for (std::size_t n = 0; n < pageCount; ++n) {
    KOVA::internal::PageData& page = KOVA::internal::Access::Require(pages[n], "page");
    if (!page.layout)
      throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                       "page " + std::to_string(n + 1) + " has not been recognised");
    pageData.push_back(&page);
    layouts.push_back(&*page.layout);
  }

  // Documents made in memory are complete before the file is touched.
  const auto writeWhole = [&path](const std::string& document) {
    writers::DocumentFile file(path);
    file.Write(document);
    file.Commit();
  };
  switch (settings.format) {
  case DocumentFormat::Text:
    writeWhole(writers::TextDocument(layouts));
    break;
  case DocumentFormat::Rtf:
    writeWhole(writers::RtfDocument(layouts));
    break;
  case DocumentFormat::Docx:
    writeWhole(writers::DocxDocument(layouts));
    break;
  case DocumentFormat::Xlsx: {
    writers::DocumentFile file(path, ".xlsx");
    writers::XlsxDocument(layouts, file);
    file.Commit();
    break;
  }
  case DocumentFormat::Pdf: {
    writers::DocumentFile file(path, ".pdf");
    writers::PdfDocument(pageData,
                         settings.hasPictureCompression ? settings.qualityFactor
                                                        : CLumoParameters::kDefaultQuality,
                         file);
    file.Commit();
    break;
  }
  }
}

} // namespace KOVA::DOCUMENT_OUTPUT
