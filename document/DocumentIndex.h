// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "document/PageKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessavo::document {

// One page file the index names: the page it holds and its exact size in bytes.
struct IndexedPage {
  PageKey key;
  std::uint64_t bytes = 0;
  bool operator==(const IndexedPage&) const = default;
};

// The small file that says which page files make up the document and in which order. Removed
// pages stay listed apart while they can still be brought back, so that a later start knows
// their files are not part of the document.
struct DocumentIndex {
  std::vector<IndexedPage> pages;   // in the document's order
  std::vector<IndexedPage> removed; // kept for undo, never given back after a crash
  std::size_t current = 0;          // index into pages; 0 when there are none
  bool operator==(const DocumentIndex&) const = default;
};

// The index as text: a first line naming the format, then one line per entry.
std::string FormatIndex(const DocumentIndex& index);

// The index read back from `text`, or nothing when the text is not an index of ours: a wrong
// first line, an unknown or malformed line, a page listed twice, a current page beyond the end.
// The file may have been left by any earlier version or damaged: nothing in it is trusted.
std::optional<DocumentIndex> ParseIndex(std::string_view text);

// The name of the file that holds a page's content, inside the work folder.
std::string PageFileName(const PageKey& key);
// The page a file name of ours holds, or nothing for any other name.
std::optional<PageKey> PageOfFileName(std::string_view name);

} // namespace tessavo::document
