// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tessavo::document {

class Document;

// A page's content while it waits to be written: made once, by the writer or by a reader who
// comes first, and kept in memory until the page's file is written.
class PendingContent {
public:
  explicit PendingContent(std::function<std::string()> encode) : encode_(std::move(encode)) {}
  explicit PendingContent(std::string content)
      : bytes_(std::make_shared<const std::string>(std::move(content))) {}
  // The content, encoded now when nobody has yet.
  std::shared_ptr<const std::string> Bytes();
  // The bytes made so far: null before they are.
  std::shared_ptr<const std::string> Made() const;

private:
  mutable std::mutex mutex_;
  std::function<std::string()> encode_;
  std::shared_ptr<const std::string> bytes_;
};

// Where one state of a page can be read from later, on any thread, without the document: the
// page's file in the work folder, or the bytes the document holds in memory because the file
// could not be written. Cheap to keep and copy: it holds no bytes of its own, so that work waiting
// for many pages (their recognition) does not hold their pictures.
class PageSource {
public:
  // A source of nothing: Read() gives nothing.
  PageSource() = default;

  // The page's content as it was when the source was taken; nothing when its file is gone or no
  // longer whole (the page was discarded or replaced since, or the file was damaged).
  std::optional<std::string> Read() const;
  // A source of nothing: the page had neither a file nor bytes in memory.
  bool Empty() const { return !held_ && !pending_ && path_.empty(); }
  // Bytes of the page that this source keeps in memory: those the document could not write,
  // shared with it; 0 for a page on disk.
  std::size_t HeldBytes() const;

private:
  friend class Document;
  std::string path_;
  std::uint64_t bytes_ = 0;
  std::shared_ptr<const std::string> held_;
  std::shared_ptr<PendingContent> pending_;
};

} // namespace tessavo::document
