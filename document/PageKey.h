// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <cstdint>

namespace tessavo::document {

// Which page and which state of it: the id stays with a page for the document's life (moves
// keep it), the revision grows by one with every edit. Whatever was made from a page (its
// recognised text, its thumbnail) belongs to one key and is stale once the revision moved on.
struct PageKey {
  std::uint64_t id = 0;
  std::uint32_t revision = 0;
  auto operator<=>(const PageKey&) const = default;
};

} // namespace tessavo::document
