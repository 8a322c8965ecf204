// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/CKOVA.h"

#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/internal/Models.h"

#include "base/Trace.h"

#include <leptonica/allheaders.h>

#include <mutex>
#include <string>
#include <system_error>

namespace KOVA {

namespace internal {

void Access::ThrowEmpty(const char* what) {
  throw CKOVAError(CKOVAError::Kind::EmptyHandle,
                   std::string("the ") + what + " handle is empty; it must be created first");
}

// A picture with no stored resolution reads as 0 and so gets 300, as does one of 2401; 70 and 2400
// pass unchanged. The lower bound also keeps negative values away from the unsigned cast.
unsigned RecognitionResolution(const Pix& pix) {
  const l_int32 resolution = pixGetXRes(&pix);
  // Tesseract doubts anything outside 70 to 2400; an unknown resolution is the scanner's own.
  if (resolution < 70 || resolution > 2400) return 300;
  return static_cast<unsigned>(resolution);
}

namespace {

// Leptonica writes its complaints to standard error; they are the engine's own business and go
// to the trace sink like every other trace, seen only when asked for.
void LeptonicaMessage(const char* message) {
  std::string line = message != nullptr ? message : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  tessavo::Trace("leptonica: " + line + "\r\n");
}

} // namespace

} // namespace internal

CKOVA CKOVA::Create() {
  static std::once_flag leptonicaQuiet;
  std::call_once(leptonicaQuiet, [] { leptSetStderrHandler(internal::LeptonicaMessage); });
  auto data = std::make_shared<internal::EngineData>();
  data->modelFolder = internal::ModelFolder();
  std::error_code error;
  if (!std::filesystem::is_directory(data->modelFolder, error))
    throw CKOVAError(CKOVAError::Kind::MissingModel,
                     "the recognition models folder " + data->modelFolder.string() +
                         " does not exist; install the Debian package tesseract-ocr-eng",
                     "tesseract-ocr-eng");
  CKOVA engine;
  engine.data_ = std::move(data);
  return engine;
}

const std::filesystem::path& CKOVA::GetModelFolder() const {
  return internal::Access::Require(*this, "engine").modelFolder;
}

} // namespace KOVA
