// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/output/CDocumentOutput.h"

#include "ocr/engine/CKOVA.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/CPage.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/output/OutputParameters.h"
#include "ocr/writers/DocxDocument.h"
#include "ocr/writers/HtmlDocument.h"
#include "ocr/writers/PdfDocument.h"
#include "ocr/writers/RtfDocument.h"
#include "ocr/writers/TextDocument.h"
#include "ocr/writers/WholeDocumentWriter.h"
#include "ocr/writers/XlsxDocument.h"

#include <memory>
#include <string>
#include <vector>

namespace KOVA::DOCUMENT_OUTPUT {

namespace {

int PdfQuality(const OutputSettings& settings) {
  return settings.hasPictureCompression ? settings.qualityFactor : CLumoParameters::kDefaultQuality;
}

// The layouts of the pages, each checked to be recognised; their data added to `pageData` when
// given.
std::vector<const CPageLayout*>
RecognisedLayouts(const CPage* pages, std::size_t pageCount,
                  std::vector<KOVA::internal::PageData*>* pageData) {
  if (pages == nullptr || pageCount == 0)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "there is no page to write");
  std::vector<const CPageLayout*> layouts;
  for (std::size_t n = 0; n < pageCount; ++n) {
    KOVA::internal::PageData& page = KOVA::internal::Access::Require(pages[n], "page");
    if (!page.layout)
      throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                       "page " + std::to_string(n + 1) + " has not been recognised");
    if (pageData) pageData->push_back(&page);
    layouts.push_back(&*page.layout);
  }
  return layouts;
}

std::unique_ptr<writers::DocumentWriter> WriterFor(const OutputSettings& settings) {
  switch (settings.format) {
  case DocumentFormat::Text:
    return std::make_unique<writers::WholeDocumentWriter>(writers::TextDocument);
  case DocumentFormat::Rtf:
    return std::make_unique<writers::WholeDocumentWriter>(writers::RtfDocument);
  case DocumentFormat::Docx:
    return std::make_unique<writers::WholeDocumentWriter>(writers::DocxDocument);
  case DocumentFormat::Xlsx:
    return std::make_unique<writers::WholeDocumentWriter>(writers::XlsxDocument, ".xlsx");
  case DocumentFormat::Pdf:
    return std::make_unique<writers::PdfWriter>(PdfQuality(settings), settings.title,
                                                settings.archival, settings.author);
  }
  throw CKOVAError(CKOVAError::Kind::InvalidArgument, "the document format is not known");
}

} // namespace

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

  std::vector<KOVA::internal::PageData*> pageData;
  RecognisedLayouts(pages, pageCount, &pageData);
  const std::unique_ptr<writers::DocumentWriter> writer = WriterFor(settings);
  writer->Begin(path);
  for (KOVA::internal::PageData* page : pageData) writer->AddPage(*page);
  writer->End();
}

std::string CDocumentOutput::Html(const CPage* pages, std::size_t pageCount) const {
  if (!data_) KOVA::internal::Access::ThrowEmpty("document output");
  return writers::HtmlDocument(RecognisedLayouts(pages, pageCount, nullptr));
}

struct CPdfOutput::State {
  State(const std::filesystem::path& path, const OutputSettings& settings)
      : writer(PdfQuality(settings), settings.title, settings.archival, settings.author) {
    writer.Begin(path);
  }
  writers::PdfWriter writer;
  bool failed = false;
  bool closed = false;
};

CPdfOutput CDocumentOutput::BeginPdf(const std::filesystem::path& path,
                                     const COutputParameters& parameters) const {
  if (!data_) KOVA::internal::Access::ThrowEmpty("document output");
  return CPdfOutput(std::make_unique<CPdfOutput::State>(path, parameters.GetSettings()));
}

CPdfOutput::CPdfOutput(std::unique_ptr<State> state) : state_(std::move(state)) {}
CPdfOutput::CPdfOutput(CPdfOutput&&) noexcept = default;
CPdfOutput& CPdfOutput::operator=(CPdfOutput&&) noexcept = default;
CPdfOutput::~CPdfOutput() = default;

void CPdfOutput::AddPage(const CPage& page) {
  if (!state_) KOVA::internal::Access::ThrowEmpty("PDF output");
  if (state_->failed || state_->closed)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                     state_->closed ? "the PDF is already complete"
                                    : "the PDF failed earlier and cannot take more pages");
  KOVA::internal::PageData& data = KOVA::internal::Access::Require(page, "page");
  if (!data.layout)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "the page has not been recognised");
  try {
    state_->writer.AddPage(data);
  } catch (...) {
    state_->failed = true;
    throw;
  }
}

void CPdfOutput::PreparePage(const CPage& page) {
  KOVA::internal::PageData& data = KOVA::internal::Access::Require(page, "page");
  if (!data.layout)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "the page has not been recognised");
  writers::PreparePdfPage(data);
}

void CPdfOutput::Close() {
  if (!state_) KOVA::internal::Access::ThrowEmpty("PDF output");
  if (state_->closed) return;
  if (state_->failed)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                     "the PDF failed earlier and cannot be completed");
  try {
    state_->writer.End();
  } catch (...) {
    state_->failed = true;
    throw;
  }
  state_->closed = true;
}

} // namespace KOVA::DOCUMENT_OUTPUT
