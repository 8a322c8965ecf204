#include "ocr/engine/output/CDocumentOutput.h"

#include "ocr/engine/CKOVA.h"
#include "ocr/engine/internal/Data.h"

namespace KOVA::DOCUMENT_OUTPUT {

CDocumentOutput CDocumentOutput::Create(const CKOVA& engine) {
  CDocumentOutput output;
  output.data_ = KOVA::internal::Access::Data(engine);
  if (!output.data_) KOVA::internal::Access::ThrowEmpty("engine");
  return output;
}

} // namespace KOVA::DOCUMENT_OUTPUT
