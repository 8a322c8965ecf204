// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/KovaTypes.h"

#include <memory>
#include <optional>

namespace KOVA {

class CKOVA;
class COcrContext;
class CPage;
class RecognitionMonitor;

namespace internal {
struct Access;
struct RecognitionData;
} // namespace internal

// Recognises pages with a context. Handle with value semantics; default-built is empty.
class CPageRecognition {
public:
  // Flags of SetOrientationDetection and RecognizePage; every non-zero value means the same.
  static constexpr int kDetectOrientation = 1; // find which way up the page stands
  static constexpr int kTurnUpright = 1;       // and turn it upright
  static constexpr int kAnalyseLayout = 1;     // find blocks, columns and paragraphs
  static constexpr int kKeepEngineResults = 1; // keep the engine's own results with the page
  static constexpr int kMeasureType = 1;       // tell each word's weight, lean, colour and face

  CPageRecognition() = default;

  // Throws CKOVAError (EmptyHandle) when `engine` is empty.
  static CPageRecognition Create(const CKOVA& engine);

  bool IsEmpty() const noexcept { return !data_; }
  // True when both handles refer to the same object (or both are empty).
  friend bool operator==(const CPageRecognition&, const CPageRecognition&) = default;

  // The context the next pages are recognised with. Throws CKOVAError (EmptyHandle) when either
  // handle is empty.
  void SetContext(const COcrContext& context);

  // `detect` non-zero: find which way up the page stands before recognising it; `turnUpright`
  // non-zero: then turn it upright (otherwise the finding is only traced). Off by default.
  // Throws CKOVAError (EmptyHandle).
  void SetOrientationDetection(int detect, int turnUpright);

  // `keep` non-zero (the default): the next pages keep the engine's own results, from which a
  // searchable PDF draws its text layer; 0 lets them go as soon as the page's layout is made,
  // which spares a second recogniser on pages with ink the layout analysis left out. A PDF is
  // still written right from such a page, its results made again first. Throws CKOVAError
  // (EmptyHandle).
  void SetEngineResultsKept(int keep);

  // `measure` non-zero (the default): the next pages' words are told bold, italic, sans-serif
  // and their ink's colour from their pixels; 0 leaves those as a word without ink has them
  // (regular, serif, black), which spares looking at every word's pixels where the document
  // written shows no type (plain text, a spreadsheet, a PDF's invisible text). Throws CKOVAError
  // (EmptyHandle).
  void SetTypeMeasured(int measure);

  // Who watches the next pages' recognition: its progress and whether to stop; null: nobody. The
  // monitor is not owned and must outlive every RecognizePage call made while it is set. Throws
  // CKOVAError (EmptyHandle).
  void SetMonitor(RecognitionMonitor* monitor);

  // Recognises `page` (its picture as straightened, turned upright when asked) within `area` of
  // that picture, the whole page when none. `analyseLayout` non-zero finds blocks, columns and
  // paragraphs; 0 reads the area as one block of text. The page keeps the layout, replacing an
  // earlier one. Returns the number of words found. Throws CKOVAError: EmptyHandle (this, the
  // page, or no context set); InvalidArgument for an engine other than 0, an area outside the
  // picture, or a page without picture; MissingModel; EngineFailure; Cancelled when the monitor
  // asked to stop (the page keeps what it held before).
  int RecognizePage(CPage& page, KOVA_ENGINE engine, const std::optional<CRect>& area,
                    int analyseLayout);

private:
  friend struct internal::Access;
  std::shared_ptr<internal::RecognitionData> data_;
};

} // namespace KOVA
