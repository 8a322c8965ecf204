// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/CDeskew.h"

#include "base/Trace.h"
#include "ocr/engine/CKOVA.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/CPage.h"
#include "ocr/engine/internal/Data.h"
#include "ocr/engine/internal/Pictures.h"

namespace KOVA {

CDeskew CDeskew::Create(const CKOVA& engine) {
  CDeskew deskew;
  deskew.data_ = internal::Access::Data(engine);
  if (!deskew.data_) internal::Access::ThrowEmpty("engine");
  return deskew;
}

double CDeskew::Deskew(CPage& page) const {
  internal::Access::Require(*this, "deskew");
  internal::PageData& data = internal::Access::Require(page, "page");
  if (!data.source)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "the page holds no picture to straighten");
  double angle = 0;
  internal::PixHandle ink;
  data.picture = internal::Straighten(data.picture, internal::RecognitionResolution(*data.source),
                                      angle, &ink);
  data.sampleInk = std::move(ink);
  data.sampleInkOf = data.sampleInk ? data.picture : nullptr;
  data.deskew = true;
  data.skewAngle += angle;
  // The old layout, if any, describes the picture before it was turned.
  data.layout.reset();
  data.results.reset();
  tessavo::TraceF("ocr: page straightened by %.2f degrees\r\n", angle);
  return angle;
}

} // namespace KOVA
