// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"
#include "ocr/engine/internal/Data.h"

namespace KOVA::internal {

// Recognises `picture` at `resolution` dots per inch as `run` says, on a recogniser of the pool.
// The returned lease is parked and holds Tesseract's results, or is null when the run keeps no
// results; the layout is filled but for its rotation and skew. With Tesseract's page layout
// analysis (PSM_AUTO), the ink it left out is looked at again and the words found there are added
// to the layout (unless the run says not to): on a second recogniser where the results are kept,
// so that those held by the lease are the first look's alone, else on the same one. Throws
// CKOVAError (InvalidArgument for an area outside the picture, MissingModel, EngineFailure).
struct Recognised {
  std::shared_ptr<RecognizerLease> lease;
  CPageLayout layout;
  // Words the layout holds and the recogniser's own results do not: those read again from ink
  // the page layout analysis left out.
  std::vector<CWord> recovered;
  // Between FirstLook and RecogniseLeftovers: the picture recognised (the page, or its area).
  PixHandle part;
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

// Recognise in two steps, for a page whose first look may be thrown away: FirstLook recognises
// the whole picture (the run must have no area) and returns with the lease in use, then
// RecogniseLeftovers looks at the ink left out as Recognise does, where the run says so, and
// parks the lease (or hands it back, where the run keeps no results). A monitor is told progress
// and asked about cancelling as by Recognise.
Recognised FirstLook(const PixHandle& picture, unsigned resolution, const RecognitionRun& run,
                     RecognitionMonitor* monitor = nullptr);
void RecogniseLeftovers(Recognised& recognised, const RecognitionRun& run,
                        RecognitionMonitor* monitor = nullptr);

// True when a look at the page as it stands shows it upright beyond doubt: enough of its letters
// read confidently in lines running across it, hardly any in lines running up it. A page upside
// down reads as letters the recogniser hardly knows; one turned a quarter, in lines up the page.
bool ReadsUpright(const CPageLayout& layout);

// The clockwise turn in degrees (0, 90, 180, 270) that a picture of Latin text shows by its
// letters' shapes, in a few milliseconds; nullopt unless they show it beyond doubt.
// `sampleInk`, where not null, is the ink of the picture's orientation sample, made already.
std::optional<int> LetterTurn(const PixHandle& picture, unsigned resolution,
                              const PixHandle& sampleInk = nullptr);

// The clockwise turn in degrees (0, 90, 180, 270) that the picture shows, found with Tesseract's
// orientation model from `modelFolder`; 0 when there is too little text to tell. Throws
// CKOVAError (MissingModel) when the orientation model is not installed.
int DetectTurn(const std::filesystem::path& modelFolder, const PixHandle& picture,
               unsigned resolution);

// Tesseract's results on `api` as blocks, paragraphs, lines and words, leaving out empty ones.
// A page whose words all read left to right is walked in the order the words are stored, which
// is its reading order; `inReadingOrder` walks it as a page with words right to left is walked.
std::vector<CBlock> ReadBlocks(tesseract::TessBaseAPI& api, unsigned resolution,
                               bool inReadingOrder = false);

// The recogniser holding the page's results, for writers that need Tesseract's own (the PDF
// text layer). When the pool has taken them back, the page is recognised again the same way.
// The lease stays with the page; call Park() on it when done. Throws CKOVAError: InvalidArgument
// when the page was never recognised, and whatever recognising throws.
tesseract::TessBaseAPI& PageResults(PageData& page);

} // namespace KOVA::internal
