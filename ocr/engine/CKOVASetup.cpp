// SPDX-License-Identifier: GPL-3.0-or-later
#include "ocr/engine/CKOVASetup.h"

#include "ocr/engine/internal/RecognizerPool.h"

namespace KOVA {

void CKOVASetup::Unload() {
  internal::RecognizerPool::Instance().Unload();
}

} // namespace KOVA
