// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <leptonica/allheaders.h>

#include <memory>

namespace KOVA::internal {

// A Leptonica picture shared between handles; destroyed with its last holder.
using PixHandle = std::shared_ptr<Pix>;

// Takes ownership of `pix`; an empty handle for nullptr.
inline PixHandle AdoptPix(Pix* pix) {
  if (pix == nullptr) return {};
  return PixHandle(pix, [](Pix* doomed) { pixDestroy(&doomed); });
}

} // namespace KOVA::internal
