// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/DocumentIndex.h"

#include <charconv>
#include <set>

namespace tessavo::document {
namespace {

constexpr std::string_view kFirstLine = "tessavo-document 1";
constexpr std::string_view kPageSuffix = ".page";

// A page file holds one encoded page; anything larger than this is no page of ours.
constexpr std::uint64_t kMaxPageBytes = std::uint64_t{4} << 30;

template <typename Number> bool ParseNumber(std::string_view text, Number& out) {
  if (text.empty() || text.size() > 20) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc{} && end == text.data() + text.size();
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start <= line.size()) {
    const std::size_t space = line.find(' ', start);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    words.push_back(line.substr(start, end - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return words;
}

std::optional<IndexedPage> ParsePage(const std::vector<std::string_view>& words) {
  IndexedPage page;
  if (words.size() != 4 || !ParseNumber(words[1], page.key.id) ||
      !ParseNumber(words[2], page.key.revision) || !ParseNumber(words[3], page.bytes) ||
      page.bytes == 0 || page.bytes > kMaxPageBytes)
    return std::nullopt;
  return page;
}

void AppendPage(std::string& text, std::string_view word, const IndexedPage& page) {
  text += word;
  text += ' ' + std::to_string(page.key.id) + ' ' + std::to_string(page.key.revision) + ' ' +
          std::to_string(page.bytes) + '\n';
}

} // namespace

std::string FormatIndex(const DocumentIndex& index) {
  std::string text(kFirstLine);
  text += "\ncurrent " + std::to_string(index.current) + '\n';
  for (const IndexedPage& page : index.pages) AppendPage(text, "page", page);
  for (const IndexedPage& page : index.removed) AppendPage(text, "removed", page);
  return text;
}

std::optional<DocumentIndex> ParseIndex(std::string_view text) {
  if (text.empty() || text.back() != '\n') return std::nullopt; // cut short
  DocumentIndex index;
  std::set<std::uint64_t> ids;
  bool first = true;
  bool haveCurrent = false;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      if (line != kFirstLine) return std::nullopt;
      first = false;
      continue;
    }
    const std::vector<std::string_view> words = Words(line);
    if (words[0] == "current" && words.size() == 2 && !haveCurrent) {
      if (!ParseNumber(words[1], index.current)) return std::nullopt;
      haveCurrent = true;
    } else if (words[0] == "page" || words[0] == "removed") {
      const std::optional<IndexedPage> page = ParsePage(words);
      // One id is one page: two files of it would make one of them stale.
      if (!page || !ids.insert(page->key.id).second) return std::nullopt;
      (words[0] == "page" ? index.pages : index.removed).push_back(*page);
    } else {
      return std::nullopt;
    }
  }
  if (!haveCurrent || (index.pages.empty() ? index.current != 0
                                           : index.current >= index.pages.size()))
    return std::nullopt;
  return index;
}

std::string PageFileName(const PageKey& key) {
  return "page-" + std::to_string(key.id) + '-' + std::to_string(key.revision) +
         std::string(kPageSuffix);
}

std::optional<PageKey> PageOfFileName(std::string_view name) {
  constexpr std::string_view prefix = "page-";
  if (!name.starts_with(prefix) || !name.ends_with(kPageSuffix)) return std::nullopt;
  name = name.substr(prefix.size(), name.size() - prefix.size() - kPageSuffix.size());
  const std::size_t dash = name.find('-');
  PageKey key;
  if (dash == std::string_view::npos || !ParseNumber(name.substr(0, dash), key.id) ||
      !ParseNumber(name.substr(dash + 1), key.revision))
    return std::nullopt;
  // Only the name we would give it: "page-01-0.page" is someone else's.
  if (PageFileName(key) != std::string(prefix) + std::string(name) + std::string(kPageSuffix))
    return std::nullopt;
  return key;
}

} // namespace tessavo::document
