// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/PageLayout.h"

#include <memory>

namespace KOVA {

class CImage;
class CKOVA;

namespace internal {
struct Access;
struct PageData;
} // namespace internal

// A page: the picture it was given, that picture as straightened and turned upright for
// recognition, and after recognition its layout. Handle with value semantics: copies share the
// page; a default-built handle is empty.
class CPage {
public:
  CPage() = default;

  // A page without picture. Throws CKOVAError (EmptyHandle) when `engine` is empty.
  static CPage Create(const CKOVA& engine);

  // Gives the page its picture and forgets any earlier recognition. With `takeOver` non-zero the
  // page shares the image's pixels (a later SetResolution on the image reaches the page until it
  // is recognised); with 0 it keeps a copy of its own. Throws CKOVAError (EmptyHandle) when the
  // page or the image is empty.
  void AdoptSourceImage(const CImage& image, int takeOver);

  // Lets go of the pictures and of the recogniser holding Tesseract's results, keeping the
  // layout, so that many recognised pages fit in memory: the page can still be written as text,
  // RTF, DOCX or XLSX, not as PDF, nor recognised again. Throws CKOVAError (EmptyHandle).
  void ReleasePictures();

  bool IsEmpty() const noexcept { return !data_; }
  // True when both handles refer to the same object (or both are empty).
  friend bool operator==(const CPage&, const CPage&) = default;
  // True once the page holds a picture / a recognised layout. Throw on an empty handle.
  bool HasImage() const;
  bool IsRecognized() const;
  // The recognised layout. Throws CKOVAError: EmptyHandle; InvalidArgument when the page was not
  // recognised yet.
  const CPageLayout& GetLayout() const;

private:
  friend struct internal::Access;
  std::shared_ptr<internal::PageData> data_;
};

} // namespace KOVA
