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
#include <vector>

namespace KOVA {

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
  internal::Access::Require(context, "recognition context");
  data.context = internal::Access::Data(context);
}

void CPageRecognition::SetOrientationDetection(int detect, int turnUpright) {
  internal::RecognitionData& data = internal::Access::Require(*this, "page recognition");
  data.detectOrientation = detect != 0;
  data.turnUpright = turnUpright != 0;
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

  RecognitionMonitor* const monitor = data.monitor;
  internal::StopWhenCancelled(monitor);
  const unsigned resolution = internal::RecognitionResolution(*target.source);
  internal::PixHandle picture = target.picture;
  int rotation = target.rotation;
  double skewAngle = target.skewAngle;
  if (data.detectOrientation) {
    const std::vector<internal::Script>& scripts = data.context->scripts;
    const bool latinText = std::all_of(scripts.begin(), scripts.end(), [](internal::Script script) {
      return script == internal::Script::Latin;
    });
    const int shown =
        internal::DetectTurn(data.context->modelFolder, picture, resolution, latinText);
    if (data.turnUpright && shown != 0) {
      // Turning back by what the picture shows puts it upright.
      const int turn = 360 - shown;
      picture = internal::Turn(picture, turn);
      rotation = (rotation + turn) % 360;
      // Lines that ran up the page could not be measured before the quarter turn.
      if (target.deskew && turn % 180 != 0) {
        double angle = 0;
        picture = internal::Straighten(picture, angle);
        skewAngle += angle;
      }
    }
  }

  internal::RecognitionRun run;
  run.context = data.context;
  run.segmentation = analyseLayout != 0 ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK;
  run.area = area;
  if (monitor) monitor->Progress(internal::kTurnFoundPercent);
  internal::Recognised recognised = internal::Recognise(picture, resolution, run, monitor);
  recognised.layout.rotation = rotation;
  recognised.layout.skewAngle = skewAngle;
  const size_t words = WordCount(recognised.layout);

  target.picture = std::move(picture);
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
