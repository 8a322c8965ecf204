// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/KovaTypes.h"
#include "ocr/engine/PageLayout.h"
#include "ocr/engine/RecognitionMonitor.h"
#include "ocr/engine/internal/Models.h"
#include "ocr/engine/internal/Pix.h"
#include "ocr/engine/internal/RecognizerPool.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the engine handles hold. Only the engine layer, its writers and the document output see
// these.
namespace KOVA::writers {
struct MixedRaster;
}

namespace KOVA::internal {

struct EngineData {
  std::filesystem::path modelFolder;
};

struct ContextData {
  std::vector<KOVA_LANGUAGE> languages;
  std::vector<std::string> models;    // "deu", "Latin" ...
  std::vector<std::string> loadNames; // as Tesseract loads them: "deu", "script/Latin" ...
  std::vector<Script> scripts;        // of the languages, each once
  std::filesystem::path modelFolder;
};

struct ImageData {
  PixHandle pix;
  std::filesystem::path path;
};

// How a page was recognised, so that it can be recognised the same way again.
struct RecognitionRun {
  std::shared_ptr<const ContextData> context;
  tesseract::PageSegMode segmentation = tesseract::PSM_AUTO;
  std::optional<CRect> area;
  // Look again for words the page layout analysis left out (with PSM_AUTO only).
  bool recoverMissedWords = true;
  // Keep Tesseract's own results with the page for the PDF writer. Without, the ink left out is
  // read on the same recogniser, which spares starting a second one; the results are made again
  // should a PDF ask for them after all.
  bool keepResults = true;
  // Measure the ink of each word (weight, lean, colour, face), which only documents that show
  // the type use.
  bool measureType = true;
};

struct PageData {
  std::shared_ptr<const EngineData> engine;
  PixHandle source;    // the picture as given
  PixHandle picture;   // the picture as recognised: straightened, turned upright
  bool deskew = false; // straighten again after a quarter turn
  double skewAngle = 0;
  int rotation = 0;
  std::optional<CPageLayout> layout;
  std::vector<CWord> recovered; // words of the layout that Tesseract's results lack
  RecognitionRun run;
  std::shared_ptr<RecognizerLease> results; // the recogniser still holding the results
  // The recogniser's picture as a PDF stores it, made ahead of writing on the thread that
  // recognised the page, and the picture it was made from.
  PixHandle pdfImageSource;
  PixHandle pdfImage;
  // The page's picture in layers, when the PDF draws it so; made with pdfImage.
  std::shared_ptr<const writers::MixedRaster> pdfLayers;
  // The ink of `picture` as its orientation is told from it, left by straightening the page;
  // valid while `picture` is `sampleInkOf`.
  PixHandle sampleInk;
  PixHandle sampleInkOf;

  // Forgets everything derived from the source picture.
  void Reset() {
    picture = source;
    deskew = false;
    skewAngle = 0;
    rotation = 0;
    layout.reset();
    recovered.clear();
    run = {};
    results.reset();
    pdfImageSource.reset();
    pdfImage.reset();
    pdfLayers.reset();
    sampleInk.reset();
    sampleInkOf.reset();
  }
};

struct RecognitionData {
  std::shared_ptr<const EngineData> engine;
  std::shared_ptr<const ContextData> context;
  bool detectOrientation = false;
  bool turnUpright = false;
  bool keepResults = true;
  bool measureType = true;
  RecognitionMonitor* monitor = nullptr; // not owned
};

// Reaches the data of a handle; throws CKOVAError (EmptyHandle) naming `what` when it is empty.
struct Access {
  template <class Handle> static auto& Data(Handle& handle) { return handle.data_; }

  template <class Handle> static auto& Require(Handle& handle, const char* what) {
    auto& data = handle.data_;
    if (!data) ThrowEmpty(what);
    return *data;
  }

  [[noreturn]] static void ThrowEmpty(const char* what);
};

// Dots per inch a picture is recognised at: its own when it states a credible one, else 300.
unsigned RecognitionResolution(const Pix& pix);

} // namespace KOVA::internal
