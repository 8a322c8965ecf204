// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"
#include "ocr/engine/internal/Data.h"

namespace KOVA::internal {

// Recognises `picture` at `resolution` dots per inch as `run` says, on a recogniser of the pool.
// The returned lease is parked and holds Tesseract's results; the layout is filled but for its
// rotation and skew. With Tesseract's page layout analysis (PSM_AUTO), the ink it left out is
// looked at again on a second recogniser and the words found there are added to the layout
// (unless the run says not to); Tesseract's results held by the lease are the first look's
// alone. Throws CKOVAError (MissingModel, EngineFailure).
struct Recognised {
  std::shared_ptr<RecognizerLease> lease;
  CPageLayout layout;
  // Words the layout holds and the recogniser's own results do not: those read again from ink
  // the page layout analysis left out.
  std::vector<CWord> recovered;
};
// With a `monitor`, progress is told from kTurnFoundPercent (the page is upright) to 100, and a
// cancel asked for is answered within a word by throwing CKOVAError (Cancelled).
Recognised Recognise(const PixHandle& picture, unsigned resolution, const RecognitionRun& run,
                     RecognitionMonitor* monitor = nullptr);

// Shares of a page's recognition as its monitor is told them: finding which way up it stands
// comes first, then Tesseract's reading, then the second look at the ink left out.
inline constexpr int kTurnFoundPercent = 5;
inline constexpr int kReadPercent = 95;

// Throws CKOVAError (Cancelled) when `monitor` asks to stop.
void StopWhenCancelled(const RecognitionMonitor* monitor);

// The clockwise turn in degrees (0, 90, 180, 270) that the picture shows, found with Tesseract's
// orientation model from `modelFolder`; 0 when there is too little text to tell. With
// `latinText` (every language of the page written in Latin letters) a page whose letters show
// their orientation beyond doubt is told without the model. Throws CKOVAError (MissingModel)
// when the orientation model is not installed.
int DetectTurn(const std::filesystem::path& modelFolder, const PixHandle& picture,
               unsigned resolution, bool latinText);

// The recogniser holding the page's results, for writers that need Tesseract's own (the PDF
// text layer). When the pool has taken them back, the page is recognised again the same way.
// The lease stays with the page; call Park() on it when done. Throws CKOVAError: InvalidArgument
// when the page was never recognised, and whatever recognising throws.
tesseract::TessBaseAPI& PageResults(PageData& page);

} // namespace KOVA::internal
