// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/writers/PdfDocument.h"

#include "base/Trace.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/internal/Recognition.h"
#include "ocr/writers/DocumentFile.h"
#include "ocr/writers/MixedRaster.h"
#include "ocr/writers/PageImage.h"
#include "ocr/writers/PdfArchive.h"
#include "ocr/writers/PdfTextLayer.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/renderer.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace KOVA::writers {
namespace {

// Where Debian's libtesseract5 installs the font of the text layer.
constexpr const char* kDebianFontFolder = "/usr/share/tesseract-ocr/5/tessdata";
constexpr const char* kFontFile = "pdf.ttf";
constexpr std::string_view kPdfEnd = "%%EOF";
constexpr std::string_view kProducer = "Tessavo";

// Tesseract's renderer reads the font from a models folder; a folder of chosen models (tests,
// a user's $TESSDATA_PREFIX) may lack it.
std::filesystem::path FontFolder(const std::filesystem::path& modelFolder) {
  std::error_code error;
  if (std::filesystem::is_regular_file(modelFolder / kFontFile, error)) return modelFolder;
  if (std::filesystem::is_regular_file(std::filesystem::path(kDebianFontFolder) / kFontFile, error))
    return kDebianFontFolder;
  throw CKOVAError(CKOVAError::Kind::MissingModel,
                   std::string("the font of the PDF text layer (") + kFontFile +
                       ") is not installed; install the Debian package libtesseract5",
                   "libtesseract5");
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

// Below this resolution a ground at a reduced resolution would show its cells: the page keeps
// its picture whole.
constexpr int kMinLayeredResolution = 225;
// Words the recogniser is this sure of go into the mask; the rest stay in the picture.
constexpr float kMaskConfidence = 40;

// The boxes of the page's words, those read again included.
std::vector<CRect> WordBoxes(const internal::PageData& page) {
  std::vector<CRect> boxes;
  if (!page.layout) return boxes;
  for (const CBlock& block : page.layout->blocks)
    for (const CParagraph& paragraph : block.paragraphs)
      for (const CTextLine& line : paragraph.lines)
        for (const CWord& word : line.words)
          if (word.confidence >= kMaskConfidence) boxes.push_back(word.box);
  for (const CWord& word : page.recovered) boxes.push_back(word.box);
  return boxes;
}

// The picture of a page as it is stored: one image, or layers.
struct Stored {
  internal::PixHandle pix;
  std::shared_ptr<const MixedRaster> layers;
};

Stored MakeStored(Pix* picture, const internal::PageData& page, int resolution, int quality) {
  PageImage image = MakePageImage(picture, resolution);
  if (image.kind == PageKind::Bilevel || resolution < kMinLayeredResolution || !page.layout ||
      page.layout->width != pixGetWidth(picture) || page.layout->height != pixGetHeight(picture))
    return {image.pix, nullptr};
  const std::vector<CRect> boxes = WordBoxes(page);
  std::optional<MixedRaster> layers = MakeMixedRaster(image.pix.get(), resolution, boxes, quality);
  // Without text to keep sharp, a photo is stored as the ground would be.
  if (!layers) layers = ScaledGround(image.pix.get(), resolution, quality);
  // The renderer is handed a blank page of one bit, a few hundred bytes, which the layers
  // replace when the document is finished; the text layer is placed by its size.
  internal::PixHandle blank =
      internal::AdoptPix(pixCreate(pixGetWidth(picture), pixGetHeight(picture), 1));
  if (!blank) throw CKOVAError(CKOVAError::Kind::EngineFailure, "the page could not be layered");
  pixCopyResolution(blank.get(), picture);
  return {blank, std::make_shared<const MixedRaster>(std::move(*layers))};
}

// The recogniser's picture in the form that stores it best: the one made ahead for this very
// picture at this quality, or made now.
Stored ForStoring(Pix* picture, const internal::PageData& page, int resolution, int quality) {
  if (page.pdfImage && page.pdfImageSource.get() == picture &&
      (!page.pdfLayers || page.pdfLayers->jpegQuality == quality))
    return {page.pdfImage, page.pdfLayers};
  return MakeStored(picture, page, resolution, quality);
}

// Hands the renderer the page's picture in the form that stores it best, for as long as it lives,
// and gives the recogniser its own picture back afterwards. The stored picture has the
// recognised picture's size, so the text layer stays over the words.
class StoredPicture {
public:
  StoredPicture(tesseract::TessBaseAPI& results, const internal::PageData& page, int quality)
      : results_(results) {
    Pix* picture = results.GetInputImage();
    if (picture == nullptr) return;
    Stored stored = ForStoring(picture, page, results.GetSourceYResolution(), quality);
    layers_ = std::move(stored.layers);
    const internal::PixHandle image = stored.pix;
    if (image.get() != picture) {
      // The recogniser owns its input picture and destroys the one it is given in exchange.
      original_ = pixClone(picture);
      // A converted picture may carry its source's file format; the renderer would store one
      // read from PNG losslessly instead of in the form chosen for it.
      pixSetInputFormat(image.get(), IFF_UNKNOWN);
      results.SetInputImage(pixClone(image.get()));
      return;
    }
    // Without an input file the renderer stores the picture itself, not a file's bytes; but it
    // would store a picture read from PNG losslessly, many times the size of a good JPEG.
    format_ = pixGetInputFormat(picture);
    pixSetInputFormat(picture, IFF_UNKNOWN);
  }
  StoredPicture(const StoredPicture&) = delete;
  // The layers that replace the renderer's picture of the page, if any.
  std::shared_ptr<const MixedRaster> Layers() const { return layers_; }
  StoredPicture& operator=(const StoredPicture&) = delete;
  ~StoredPicture() {
    if (original_ != nullptr)
      results_.SetInputImage(original_);
    else if (Pix* picture = results_.GetInputImage())
      pixSetInputFormat(picture, format_);
  }

private:
  tesseract::TessBaseAPI& results_;
  Pix* original_ = nullptr;
  l_int32 format_ = IFF_UNKNOWN;
  std::shared_ptr<const MixedRaster> layers_;
};

} // namespace

int JpegQuality(int qualityFactor) {
  // 3 is a scanned page that reads as sharp as the scan at a fraction of its size.
  static constexpr std::array<int, 5> kQuality{50, 70, 85, 92, 97};
  return kQuality[static_cast<size_t>(std::clamp(qualityFactor, 1, 5) - 1)];
}

PdfWriter::PdfWriter(int qualityFactor, std::string title, bool archive, std::string author)
    : quality_(JpegQuality(qualityFactor)), title_(std::move(title)),
      author_(author.empty() ? AccountName() : std::move(author)), archive_(archive) {}

PdfWriter::~PdfWriter() = default;

void PdfWriter::Begin(const std::filesystem::path& target) {
  if (file_) throw std::logic_error("a PDF begun twice");
  file_ = std::make_unique<DocumentFile>(target, ".pdf");
  if (title_.empty()) title_ = file_->Target().stem().string();
}

void PdfWriter::AddPage(internal::PageData& page) {
  if (!file_) throw std::logic_error("a page added to a PDF not begun");
  if (finished_) throw std::logic_error("a page added to a finished PDF");
  if (!renderer_) {
    const std::filesystem::path fontFolder = FontFolder(page.engine->modelFolder);
    // The renderer adds ".pdf" to the name it is given.
    std::string base = file_->TempPath().string();
    base.resize(base.size() - 4);
    renderer_ =
        std::make_unique<tesseract::TessPDFRenderer>(base.c_str(), fontFolder.c_str(), false);
    if (!renderer_->BeginDocument(title_.c_str()))
      file_->FailIncomplete("the PDF could not be started");
  }
  tesseract::TessBaseAPI& results = internal::PageResults(page);
  results.SetVariable("jpg_quality", std::to_string(quality_).c_str());
  results.SetInputName(nullptr);
  bool added = false;
  try {
    const StoredPicture stored(results, page, quality_);
    added = renderer_->AddImage(&results);
    pictures_.push_back(stored.Layers());
  } catch (...) {
    page.results->Park();
    throw;
  }
  page.results->Park();
  if (!added) file_->FailIncomplete("a page could not be added to the PDF");
  ++pages_;
  // Words read again from ink the page layout analysis left out are in the page's layout but not
  // in Tesseract's results: they join the text layer when the document is finished.
  std::vector<TextRun>& runs = pageRuns_.emplace_back();
  const double pointsPerPixel = 72.0 / static_cast<double>(std::max(page.layout->resolution, 1U));
  for (const CWord& word : page.recovered) {
    const double height = static_cast<double>(word.box.bottom - word.box.top) * pointsPerPixel;
    runs.push_back({word.text, static_cast<double>(word.box.left) * pointsPerPixel,
                    static_cast<double>(page.layout->height - word.box.bottom) * pointsPerPixel,
                    static_cast<double>(word.box.right - word.box.left) * pointsPerPixel,
                    word.pointSize > 0 ? static_cast<double>(word.pointSize) : height});
  }
  // The page's layout has middle dots where the recogniser's results, which the renderer writes,
  // have the dash they were read as.
  std::vector<TextRun>& mends = pageMends_.emplace_back();
  for (const CBlock& block : page.layout->blocks)
    for (const CParagraph& paragraph : block.paragraphs)
      for (const CTextLine& line : paragraph.lines)
        for (const CWord& word : line.words) {
          if (word.text != "\u00B7") continue;
          mends.push_back(
              {word.text, static_cast<double>(word.box.left) * pointsPerPixel,
               static_cast<double>(page.layout->height - word.box.bottom) * pointsPerPixel,
               static_cast<double>(word.box.right - word.box.left) * pointsPerPixel,
               static_cast<double>(line.box.bottom - line.box.top) * pointsPerPixel});
        }
}

void PreparePdfPage(internal::PageData& page, int qualityFactor) {
  if (!page.results || page.pdfImage) return;
  tesseract::TessBaseAPI* results = page.results->Use();
  // Results the pool has taken back are made again when the page is written, with its picture.
  if (results == nullptr) return;
  try {
    if (Pix* picture = results->GetInputImage()) {
      Stored stored =
          MakeStored(picture, page, results->GetSourceYResolution(), JpegQuality(qualityFactor));
      page.pdfImage = std::move(stored.pix);
      page.pdfLayers = std::move(stored.layers);
      page.pdfImageSource = internal::AdoptPix(pixClone(picture));
    }
  } catch (...) {
    page.results->Park();
    throw;
  }
  page.results->Park();
}

void PdfWriter::End() {
  if (finished_) return;
  if (pages_ == 0) throw CKOVAError(CKOVAError::Kind::InvalidArgument, "there is no page to write");
  finished_ = true;
  const bool ended = renderer_->EndDocument();
  // The renderer closes its file when it goes.
  renderer_.reset();
  if (!ended) file_->FailIncomplete("the PDF could not be finished");
  if (!EndsComplete(file_->TempPath())) file_->FailIncomplete("the PDF was cut short");
  // Chinese and Japanese copied from the page without a space between every character; the
  // words read again added; the program named as the producer.
  try {
    const DocumentInfo info{title_, author_, std::string(kProducer), std::time(nullptr)};
    PdfFinish finish;
    finish.pageRuns = pageRuns_;
    finish.pageMends = pageMends_;
    finish.pictures = pictures_;
    finish.info = &info;
    finish.archive = archive_;
    if (!FinishPdf(file_->TempPath(), finish)) {
      // Layers and archival entries cannot go into a file laid out otherwise: a page would lack
      // its picture, or the file would claim what it is not.
      if (archive_ || std::any_of(pictures_.begin(), pictures_.end(),
                                  [](const auto& layers) { return layers != nullptr; }))
        file_->FailIncomplete("the PDF renderer wrote a file of an unexpected layout");
      tessavo::Trace("pdf: the text layer is not laid out as expected and was left as written\r\n");
    }
  } catch (const std::runtime_error& error) {
    file_->FailIncomplete(error.what());
  }
  file_->Commit();
}

} // namespace KOVA::writers
