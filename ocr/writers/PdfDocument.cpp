#include "ocr/writers/PdfDocument.h"

#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/internal/Recognition.h"
#include "ocr/writers/DocumentFile.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/renderer.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

namespace KOVA::writers {
namespace {

// Where Debian's libtesseract5 installs the font of the text layer.
constexpr const char* kDebianFontFolder = "/usr/share/tesseract-ocr/5/tessdata";
constexpr const char* kFontFile = "pdf.ttf";
constexpr std::string_view kPdfEnd = "%%EOF";

// Tesseract's renderer reads the font from a models folder; a folder of chosen models (tests,
// a user's $TESSDATA_PREFIX) may lack it.
std::filesystem::path FontFolder(const std::filesystem::path& modelFolder) {
  std::error_code error;
  if (std::filesystem::is_regular_file(modelFolder / kFontFile, error)) return modelFolder;
  if (std::filesystem::is_regular_file(std::filesystem::path(kDebianFontFolder) / kFontFile, error))
    return kDebianFontFolder;
  throw CKOVAError(CKOVAError::Kind::MissingModel,
                   std::string("the font of the PDF text layer (") + kFontFile +
                       ") is not installed; install the Debian package libtesseract5");
}

// The renderer closes its file without checking; a document cut short by a full disk lacks the
// end marker that it writes last.
bool EndsComplete(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  if (!in || size < static_cast<std::streamoff>(kPdfEnd.size()) + 1) return false;
  std::array<char, 16> tail{};
  const std::streamoff length = std::min<std::streamoff>(size, tail.size());
  in.seekg(size - length);
  in.read(tail.data(), length);
  return std::string_view(tail.data(), static_cast<size_t>(length)).find(kPdfEnd) !=
         std::string_view::npos;
}

} // namespace

int JpegQuality(int qualityFactor) {
  // 3 is a scanned page that reads as sharp as the scan at a fraction of its size.
  static constexpr std::array<int, 5> kQuality{50, 70, 85, 92, 97};
  return kQuality[static_cast<size_t>(std::clamp(qualityFactor, 1, 5) - 1)];
}

void PdfDocument(std::span<internal::PageData* const> pages, int qualityFactor,
                 DocumentFile& file) {
  const std::filesystem::path fontFolder =
      FontFolder(pages.empty() ? kDebianFontFolder : pages.front()->engine->modelFolder);
  // The renderer adds ".pdf" to the name it is given.
  std::string base = file.TempPath().string();
  base.resize(base.size() - 4);
  const std::string quality = std::to_string(JpegQuality(qualityFactor));
  {
    tesseract::TessPDFRenderer renderer(base.c_str(), fontFolder.c_str(), false);
    const std::string title = file.Target().stem().string();
    if (!renderer.BeginDocument(title.c_str())) file.FailIncomplete("the PDF could not be started");
    for (internal::PageData* page : pages) {
      tesseract::TessBaseAPI& results = internal::PageResults(*page);
      results.SetVariable("jpg_quality", quality.c_str());
      // Without an input file the renderer takes the recognised picture, not a file's bytes; and
      // it would store a picture read from PNG losslessly, many times the size of a good JPEG.
      results.SetInputName(nullptr);
      Pix* picture = results.GetInputImage();
      const l_int32 format = picture != nullptr ? pixGetInputFormat(picture) : IFF_UNKNOWN;
      if (picture != nullptr) pixSetInputFormat(picture, IFF_UNKNOWN);
      const bool added = renderer.AddImage(&results);
      if (picture != nullptr) pixSetInputFormat(picture, format);
      page->results->Park();
      if (!added) file.FailIncomplete("a page could not be added to the PDF");
    }
    if (!renderer.EndDocument()) file.FailIncomplete("the PDF could not be finished");
  }
  if (!EndsComplete(file.TempPath())) file.FailIncomplete("the PDF was cut short");
}

} // namespace KOVA::writers
