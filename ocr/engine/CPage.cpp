// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/CPage.h"

#include "ocr/engine/CImage.h"
#include "ocr/engine/CKOVA.h"
#include "ocr/engine/CKOVAError.h"
#include "ocr/engine/internal/Data.h"

namespace KOVA {

CPage CPage::Create(const CKOVA& engine) {
  auto data = std::make_shared<internal::PageData>();
  data->engine = internal::Access::Data(engine);
  if (!data->engine) internal::Access::ThrowEmpty("engine");
  CPage page;
  page.data_ = std::move(data);
  return page;
}

void CPage::AdoptSourceImage(const CImage& image, int takeOver) {
  internal::PageData& page = internal::Access::Require(*this, "page");
  const internal::ImageData& picture = internal::Access::Require(image, "picture");
  // With a null destination pixCopy allocates a new Pix, or gives null on failure. The result
  // stays in a local until checked, so a failed copy leaves the page as it was.
  internal::PixHandle source =
      takeOver != 0 ? picture.pix : internal::AdoptPix(pixCopy(nullptr, picture.pix.get()));
  if (!source)
    throw CKOVAError(CKOVAError::Kind::EngineFailure, "there is no memory to copy the picture");
  page.source = std::move(source);
  page.Reset();
}

// Afterwards HasImage is false and RecognizePage refuses the page, while IsRecognized keeps its
// answer because the layout is not touched.
void CPage::ReleasePictures() {
  internal::PageData& page = internal::Access::Require(*this, "page");
  page.source.reset();
  page.picture.reset();
  page.results.reset();
  page.pdfImageSource.reset();
  page.pdfImage.reset();
}

bool CPage::HasImage() const {
  return internal::Access::Require(*this, "page").source != nullptr;
}

bool CPage::IsRecognized() const {
  return internal::Access::Require(*this, "page").layout.has_value();
}

// The reference points into the shared page data, so recognising the page again replaces the
// layout beneath it.
const CPageLayout& CPage::GetLayout() const {
  const internal::PageData& page = internal::Access::Require(*this, "page");
  if (!page.layout)
    throw CKOVAError(CKOVAError::Kind::InvalidArgument, "the page has not been recognised");
  return *page.layout;
}

} // namespace KOVA
