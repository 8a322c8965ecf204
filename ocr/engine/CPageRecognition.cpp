// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/CPageRecognition.h"

#include "base/Trace.h"
#include "ocr/engine/CKOVA.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/COcrContext.h"
#include "ocr/engine/CPage.h"
#include "ocr/engine/RecognitionMonitor.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/internal/Pictures.h"
#include "ocr/engine/internal/Recognition.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace KOVA {
namespace {

// A monitor's progress passed on only as it rises: the look at a page as it stands, thrown away
// when the page turns out turned, has told progress that the look at the page turned upright
// goes over again.
class RisingMonitor final : public RecognitionMonitor {
public:
  explicit RisingMonitor(RecognitionMonitor* monitor) : monitor_(monitor) {}
  // This monitor in front of the given one; null without one.
  RecognitionMonitor* Get() { return monitor_ ? this : nullptr; }
  void Progress(int percent) override {
    if (percent <= told_) return;
    told_ = percent;
    monitor_->Progress(percent);
  }
  bool Cancelled() const override { return monitor_->Cancelled(); }

private:
  RecognitionMonitor* monitor_;
  int told_ = -1;
};

} // namespace

CPageRecognition CPageRecognition::Create(const CKOVA& engine) {
  auto data = std::make_shared<internal::RecognitionData>();
  data->engine = internal::Access::Data(engine);
  if (!data->engine) internal::Access::ThrowEmpty("engine");
  CPageRecognition recognition;
  recognition.data_ = std::move(data);
  return recognition;
}

void CPageRecognition::SetContext(const COcrContext& context) {
  internal::RecognitionData& data = internal::Access::Require(*this, "page recognition");
  // Called for its check alone: an empty context throws here, before the stored one is replaced.
  internal::Access::Require(context, "recognition context");
  data.context = internal::Access::Data(context);
}

void CPageRecognition::SetOrientationDetection(int detect, int turnUpright) {
  internal::RecognitionData& data = internal::Access::Require(*this, "page recognition");
  data.detectOrientation = detect != 0;
  data.turnUpright = turnUpright != 0;
}

void CPageRecognition::SetEngineResultsKept(int keep) {
  internal::Access::Require(*this, "page recognition").keepResults = keep != 0;
}

void CPageRecognition::SetTypeMeasured(int measure) {
  internal::Access::Require(*this, "page recognition").measureType = measure != 0;
}

void CPageRecognition::SetMonitor(RecognitionMonitor* monitor) {
  internal::Access::Require(*this, "page recognition").monitor = monitor;
}

int CPageRecognition::RecognizePage(CPage& page, KOVA_ENGINE engine,
                                    const std::optional<CRect>& area, int analyseLayout) {
  const internal::RecognitionData& data = internal::Access::Require(*this, "page recognition");
  internal::PageData& target = internal::Access::Require(page, "page");
  if (!data.context)
    throw CKOVAError(CKOVAError::Kind::EmptyHandle,
                     "the page recognition has no recognition context; set one first");
  if (engine != KOVA_ENGINE_DEFAULT)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument,
                     "recognition engine " + std::to_string(engine) + " does not exist");
  if (!target.source)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "the page holds no picture to recognise");

  RisingMonitor rising(data.monitor);
  RecognitionMonitor* const monitor = rising.Get();
  internal::StopWhenCancelled(monitor);
  const unsigned resolution = internal::RecognitionResolution(*target.source);
  internal::PixHandle picture = target.picture;
  int rotation = target.rotation;
  double skewAngle = target.skewAngle;
  internal::RecognitionRun run;
  run.context = data.context;
  run.segmentation = analyseLayout != 0 ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK;
  run.area = area;
  run.keepResults = data.keepResults;
  run.measureType = data.measureType;
  // The look at the page as it stands, where it was taken to tell the orientation and the page
  // stays as it is.
  std::optional<internal::Recognised> first;
  if (data.detectOrientation) {
    const std::filesystem::path& models = data.context->modelFolder;
    internal::RequireModel(models, "osd");
    const std::vector<internal::Script>& scripts = data.context->scripts;
    const bool latinText = std::all_of(scripts.begin(), scripts.end(), [](internal::Script script) {
      return script == internal::Script::Latin;
    });
    // Cheapest first: Latin letters' shapes, then the recogniser's own reading of the page as
    // it stands (kept when it reads upright, which most pages do), and Tesseract's orientation
    // model (a fifth of a second to load, more to look) only when neither is sure.
    const internal::PixHandle sampleInk =
        target.sampleInkOf == picture ? target.sampleInk : internal::PixHandle{};
    std::optional<int> shown =
        latinText ? internal::LetterTurn(picture, resolution, sampleInk) : std::nullopt;
    if (!shown && !area) {
      if (monitor) monitor->Progress(internal::kTurnFoundPercent);
      first = internal::FirstLook(picture, resolution, run, monitor);
      if (internal::ReadsUpright(first->layout)) {
        tessavo::Trace("ocr: page upright, told by its text read as it stands\r\n");
        shown = 0;
      }
    }
    if (!shown) {
      internal::StopWhenCancelled(monitor);
      shown = internal::DetectTurn(models, picture, resolution);
    }
    if (data.turnUpright && *shown != 0) {
      first.reset();
      // Turning back by what the picture shows puts it upright.
      const int turn = 360 - *shown;
      picture = internal::Turn(picture, turn);
      rotation = (rotation + turn) % 360;
      // Lines that ran up the page could not be measured before the quarter turn.
      if (target.deskew && turn % 180 != 0) {
        double angle = 0;
        picture = internal::Straighten(picture, resolution, angle);
        skewAngle += angle;
      }
    }
  }

  if (monitor) monitor->Progress(internal::kTurnFoundPercent);
  internal::Recognised recognised;
  if (first) {
    recognised = std::move(*first);
    internal::RecogniseLeftovers(recognised, run, monitor);
  } else {
    recognised = internal::Recognise(picture, resolution, run, monitor);
  }
  recognised.layout.rotation = rotation;
  recognised.layout.skewAngle = skewAngle;
  const size_t words = WordCount(recognised.layout);

  target.picture = std::move(picture);
  // Told once; kept, it would hold the picture it was made from.
  target.sampleInk.reset();
  target.sampleInkOf.reset();
  target.rotation = rotation;
  target.skewAngle = skewAngle;
  target.layout = std::move(recognised.layout);
  target.recovered = std::move(recognised.recovered);
  target.run = std::move(run);
  target.results = std::move(recognised.lease);
  tessavo::TraceF("ocr: page recognised, %zu words\r\n", words);
  return static_cast<int>(words);
}

} // namespace KOVA
