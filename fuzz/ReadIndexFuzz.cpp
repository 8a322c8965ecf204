// SPDX-License-Identifier: GPL-3.0-or-later
// The index of a document's pages as a later start finds it in the work folder: whatever the file
// holds, reading it never fails other than by refusing it, and an index it accepts reads back the
// same once written again.
#include "document/DocumentIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto index = tessavo::document::ParseIndex(text);
  if (index && tessavo::document::ParseIndex(tessavo::document::FormatIndex(*index)) != index)
    std::abort();
  tessavo::document::PageOfFileName(text);
  return 0;
}
