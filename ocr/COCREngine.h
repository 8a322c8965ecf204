// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/CImage.h"
#include "ocr/engine/CKOVA.h"
#include "ocr/engine/COcrContext.h"
#include "ocr/engine/CPage.h"
#include "ocr/engine/CPageRecognition.h"
#include "ocr/engine/RecognitionMonitor.h"
#include "ocr/output/OutputParameters.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace tessavo {

// What one recognition made: the handles the document writers read. Copies share the result.
struct RecognisedPage {
  KOVA::CKOVA engine;
  KOVA::COcrContext context;
  KOVA::CPageRecognition pageRecognition;
  KOVA::CPage page;
};

// Recognises the current page and keeps what the last recognition made, so that the document
// writers can read the page. The one owner of engine objects; the main page holds one for its life.
class COCREngine {
public:
  // All four handles empty.
  COCREngine() = default;
  // Empties the handles, then releases the engine's kept recognisers.
  ~COCREngine();
  COCREngine(const COCREngine&) = delete;
  COCREngine& operator=(const COCREngine&) = delete;

  // Recognises the picture file `picture` in the recognition languages `indices` (catalogue
  // indices; only the first 8 are used), turning the page upright and straightening it first. A
  // picture stating 72 dots per inch is taken as 300. Replaces engine, context, page recognition
  // and page. Throws KOVA::CKOVAError on any failure; handles assigned before the failing step
  // keep their new values, the others their old ones. With a `monitor` (not owned), the
  // recognition tells it its progress and stops when it asks (CKOVAError Cancelled); the
  // handles are then all as they were.
  void Recognize(std::span<const std::int32_t> indices, const std::filesystem::path& picture,
                 KOVA::RecognitionMonitor* monitor = nullptr);
  // The same for a picture in memory, as the scan controller keeps the page; the pixels are
  // copied and may be released once this returns.
  void Recognize(std::span<const std::int32_t> indices, const KOVA::PicturePixels& picture,
                 KOVA::RecognitionMonitor* monitor = nullptr);

  // Whether the next recognitions keep what only a searchable PDF reads (on at first). Off
  // spares work on pages written in other formats; a PDF is then still written right, at the
  // cost of recognising the page again.
  void KeepPdfResults(bool keep) { keepPdfResults_ = keep; }
  // Whether the next recognitions tell each word's type from its ink (on at first): bold,
  // italic, sans-serif and colour, which RTF, DOCX and the clipboard's HTML show. Off spares
  // that look at every word for documents that show no type; those written from such a page
  // show its words regular and black.
  void MeasureType(bool measure) { measureType_ = measure; }

  // The last recognition's result, to be kept and given back with Adopt.
  RecognisedPage Result() const { return {engine_, context_, pageRecognition_, page_}; }
  // Makes `result` the one the Save functions and Html write from.
  void Adopt(const RecognisedPage& result);

  // Write the page of the last recognition to `path` as plain UTF-8 text, RTF, DOCX, XLSX or a
  // searchable PDF. The path is used as given, whatever its extension; an existing file is
  // replaced only by a complete document. Throw KOVA::CKOVAError: EmptyHandle before the first
  // recognition; WriteFailure naming the file and the reason. The PDF's title is `title` (UTF-8;
  // empty: the name of `path` without its extension).
  void SaveText(const std::filesystem::path& path) const;
  void SaveRtf(const std::filesystem::path& path) const;
  void SaveDocx(const std::filesystem::path& path) const;
  void SaveXlsx(const std::filesystem::path& path) const;
  void SavePdf(const std::filesystem::path& path, const std::string& title = {},
               bool archival = false) const;
  // The page of the last recognition as an HTML document in UTF-8. Throws KOVA::CKOVAError:
  // EmptyHandle before the first recognition.
  std::string Html() const;

  // The handles of the last recognition; empty before the first.
  const KOVA::CKOVA& Engine() const { return engine_; }
  const KOVA::COcrContext& Context() const { return context_; }
  const KOVA::CPageRecognition& PageRecognition() const { return pageRecognition_; }
  const KOVA::CPage& Page() const { return page_; }

private:
  void Recognize(std::span<const std::int32_t> indices,
                 const std::function<KOVA::CImage(const KOVA::CKOVA&)>& load,
                 KOVA::RecognitionMonitor* monitor);
  void RecognizeWith(std::span<const std::int32_t> indices,
                     const std::function<KOVA::CImage(const KOVA::CKOVA&)>& load,
                     KOVA::RecognitionMonitor* monitor);
  void Save(const std::filesystem::path& path,
            const KOVA::DOCUMENT_OUTPUT::COutputParameters& parameters) const;

  KOVA::CKOVA engine_;
  KOVA::COcrContext context_;
  KOVA::CPageRecognition pageRecognition_;
  KOVA::CPage page_;
  bool keepPdfResults_ = true;
  bool measureType_ = true;
};

} // namespace tessavo
