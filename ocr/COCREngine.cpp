// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/COCREngine.h"

#include "base/Trace.h"
#include "ocr/DocumentExport.h"
#include "ocr/LanguageCatalogue.h"
#include "ocr/engine/CDeskew.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/CKOVASetup.h"
#include "ocr/output/CDocumentOutput.h"

#include <array>
#include <optional>
#include <string>

namespace tessavo {
namespace {

// Smallest side of a picture that is recognised: Leptonica's adaptive binarisation works in
// tiles of 16 pixels and needs two of them each way, and a line of the smallest legible print is
// some 10 pixels high at the lowest resolution a page is scanned at.
constexpr int kMinPictureSide = 32;

} // namespace

// Members are destroyed only after this body has run, so the handles are emptied by assignment to
// let go of their engine data before Unload.
COCREngine::~COCREngine() {
  engine_ = {};
  context_ = {};
  pageRecognition_ = {};
  page_ = {};
  KOVA::CKOVASetup::Unload();
}

void COCREngine::Recognize(std::span<const std::int32_t> indices,
                           const std::filesystem::path& picture,
                           KOVA::RecognitionMonitor* monitor) {
  Recognize(
      indices,
      [&picture](const KOVA::CKOVA& engine) { return KOVA::CImage::Create(engine, picture, 0); },
      monitor);
}

void COCREngine::Recognize(std::span<const std::int32_t> indices,
                           const KOVA::PicturePixels& picture,
                           KOVA::RecognitionMonitor* monitor) {
  Recognize(
      indices,
      [&picture](const KOVA::CKOVA& engine) {
        return KOVA::CImage::CreateFromPixels(engine, picture);
      },
      monitor);
}

void COCREngine::Adopt(const RecognisedPage& result) {
  engine_ = result.engine;
  context_ = result.context;
  pageRecognition_ = result.pageRecognition;
  page_ = result.page;
}

void COCREngine::Recognize(std::span<const std::int32_t> indices,
                           const std::function<KOVA::CImage(const KOVA::CKOVA&)>& load,
                           KOVA::RecognitionMonitor* monitor) {
  // A cancelled recognition leaves the last result as it was, as if never asked for.
  const RecognisedPage before = Result();
  try {
    RecognizeWith(indices, load, monitor);
  } catch (const KOVA::CKOVAError& error) {
    if (error.GetKind() == KOVA::CKOVAError::Kind::Cancelled) Adopt(before);
    throw;
  }
}

void COCREngine::RecognizeWith(std::span<const std::int32_t> indices,
                               const std::function<KOVA::CImage(const KOVA::CKOVA&)>& load,
                               KOVA::RecognitionMonitor* monitor) {
  if (indices.size() > kMaxRecognitionLanguages) {
    TraceF("ocr: %zu recognition languages given, the first %zu used\r\n", indices.size(),
           kMaxRecognitionLanguages);
    indices = indices.first(kMaxRecognitionLanguages);
  }

  engine_ = KOVA::CKOVA::Create();

  std::array<KOVA::KOVA_LANGUAGE, kMaxRecognitionLanguages> codes{};
  for (size_t n = 0; n < indices.size(); ++n) codes[n] = LanguageIndexToEngineCode(indices[n]);

  context_ = KOVA::COcrContext::Create(
      std::span(codes).first(indices.size()), KOVA::COcrContext::kTextTypeNormal,
      KOVA::COcrContext::kTextSpacingAuto, KOVA::COcrContext::kNoOptions,
      KOVA::COcrContext::kTextDirectionHorizontal);

  pageRecognition_ = KOVA::CPageRecognition::Create(engine_);
  pageRecognition_.SetContext(context_);
  pageRecognition_.SetOrientationDetection(KOVA::CPageRecognition::kDetectOrientation,
                                           KOVA::CPageRecognition::kTurnUpright);
  pageRecognition_.SetEngineResultsKept(keepPdfResults_ ? KOVA::CPageRecognition::kKeepEngineResults
                                                        : 0);
  pageRecognition_.SetTypeMeasured(measureType_ ? KOVA::CPageRecognition::kMeasureType : 0);
  pageRecognition_.SetMonitor(monitor);
  // The monitor lives only for this call, and the page recognition may outlive it.
  struct Unwatch {
    KOVA::CPageRecognition recognition;
    ~Unwatch() { recognition.SetMonitor(nullptr); }
  } unwatch{pageRecognition_};

  std::optional<KOVA::CDeskew> deskew = KOVA::CDeskew::Create(engine_);

  std::optional<KOVA::CImage> image = load(engine_);
  // Below this the binarisation has no tile to work in, and no line of print fits anyway.
  if (image->GetWidth() < kMinPictureSide || image->GetHeight() < kMinPictureSide)
    throw KOVA::CKOVAError(KOVA::CKOVAError::Kind::UnreadablePicture,
                           "the picture is " + std::to_string(image->GetWidth()) + " x " +
                               std::to_string(image->GetHeight()) +
                               " pixels, too small to hold a line of text (at least " +
                               std::to_string(kMinPictureSide) + " pixels a side)");
  if (image->GetResolution() == 72) image->SetResolution(300);

  page_ = KOVA::CPage::Create(engine_);
  page_.AdoptSourceImage(*image, 1);

  deskew->Deskew(page_);

  pageRecognition_.RecognizePage(page_, KOVA::KOVA_ENGINE_DEFAULT, std::nullopt,
                                 KOVA::CPageRecognition::kAnalyseLayout);

  image.reset();
  deskew.reset();
}

void COCREngine::SaveText(const std::filesystem::path& path) const {
  Save(path, ExportParameters(DocumentFormat::Text));
}

void COCREngine::SaveRtf(const std::filesystem::path& path) const {
  Save(path, ExportParameters(DocumentFormat::Rtf));
}

void COCREngine::SaveDocx(const std::filesystem::path& path) const {
  Save(path, ExportParameters(DocumentFormat::Docx));
}

void COCREngine::SaveXlsx(const std::filesystem::path& path) const {
  Save(path, ExportParameters(DocumentFormat::Xlsx));
}

void COCREngine::SavePdf(const std::filesystem::path& path, const std::string& title,
                         bool archival) const {
  Save(path, ExportParameters(DocumentFormat::Pdf, title, archival));
}

std::string COCREngine::Html() const {
  return KOVA::DOCUMENT_OUTPUT::CDocumentOutput::Create(engine_).Html(&page_, 1);
}

void COCREngine::Save(const std::filesystem::path& path,
                      const KOVA::DOCUMENT_OUTPUT::COutputParameters& parameters) const {
  // The writer and the parameters live only for this call, also when writing fails.
  const KOVA::DOCUMENT_OUTPUT::CDocumentOutput output =
      KOVA::DOCUMENT_OUTPUT::CDocumentOutput::Create(engine_);
  output.Save(path, parameters, &page_, 1);
}

} // namespace tessavo
