// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace KOVA {

class CKOVASetup {
public:
  // Releases the recognisers kept for reuse. Pages recognised before keep their layouts; the
  // engine stays usable and starts recognisers again when next asked.
  static void Unload();
};

} // namespace KOVA
