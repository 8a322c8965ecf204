#include "ocr/COCREngine.h"

#include "base/Trace.h"
#include "ocr/LanguageCatalogue.h"
#include "ocr/engine/CDeskew.h"
#include "ocr/engine/CImage.h"
#include "ocr/engine/CKOVASetup.h"
#include "ocr/engine/output/CDocumentOutput.h"

#include <array>
#include <optional>

namespace tessavo {

COCREngine::~COCREngine() {
  engine_ = {};
  context_ = {};
  pageRecognition_ = {};
  page_ = {};
  KOVA::CKOVASetup::Unload();
}

void COCREngine::Recognize(std::span<const std::int32_t> indices,
                           const std::filesystem::path& picture) {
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
  pageRecognition_.SetOrientationDetection(1, 1);

  std::optional<KOVA::CDeskew> deskew = KOVA::CDeskew::Create(engine_);

  std::optional<KOVA::CImage> image = KOVA::CImage::Create(engine_, picture, 0);
  if (image->GetResolution() == 72) image->SetResolution(300);

  page_ = KOVA::CPage::Create(engine_);
  page_.AdoptSourceImage(*image, 1);

  deskew->Deskew(page_);

  pageRecognition_.RecognizePage(page_, KOVA::KOVA_ENGINE_DEFAULT, std::nullopt, 1);

  image.reset();
  deskew.reset();
}

// The writers run with the numbers the program has always given them; OutputParameters.h says
// what each means.
void COCREngine::SaveText(const std::filesystem::path& path) const {
  Save(path, KOVA::DOCUMENT_OUTPUT::CTextOutputParameters::Create(1));
}

void COCREngine::SaveRtf(const std::filesystem::path& path) const {
  KOVA::DOCUMENT_OUTPUT::CRtfOutputParameters parameters =
      KOVA::DOCUMENT_OUTPUT::CRtfOutputParameters::Create(2);
  parameters.SetColumnMode(1);
  Save(path, parameters);
}

void COCREngine::SaveDocx(const std::filesystem::path& path) const {
  KOVA::DOCUMENT_OUTPUT::CDocxOutputParameters parameters =
      KOVA::DOCUMENT_OUTPUT::CDocxOutputParameters::Create(2);
  parameters.SetColumnMode(1);
  Save(path, parameters);
}

void COCREngine::SaveXlsx(const std::filesystem::path& path) const {
  KOVA::DOCUMENT_OUTPUT::CXlsxOutputParameters parameters =
      KOVA::DOCUMENT_OUTPUT::CXlsxOutputParameters::Create(1);
  parameters.SetIgnoreAllTextOutsideTables(0);
  parameters.SetCreateOneWorksheetPerTable(0);
  Save(path, parameters);
}

void COCREngine::SavePdf(const std::filesystem::path& path) const {
  KOVA::DOCUMENT_OUTPUT::CPdfOutputParameters parameters =
      KOVA::DOCUMENT_OUTPUT::CPdfOutputParameters::Create(3, 0);
  KOVA::DOCUMENT_OUTPUT::CPdfLumoParameters lumo =
      KOVA::DOCUMENT_OUTPUT::CPdfLumoParameters::Create();
  lumo.SetCompressionParameters(0, 3);
  parameters.SetLumoParameters(lumo);
  Save(path, parameters);
}

void COCREngine::Save(const std::filesystem::path& path,
                      const KOVA::DOCUMENT_OUTPUT::COutputParameters& parameters) const {
  // The writer and the parameters live only for this call, also when writing fails.
  const KOVA::DOCUMENT_OUTPUT::CDocumentOutput output =
      KOVA::DOCUMENT_OUTPUT::CDocumentOutput::Create(engine_);
  output.Save(path, parameters, &page_, 1);
}

} // namespace tessavo
