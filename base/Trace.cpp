// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Trace.h"

#include "base/Format.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace tessavo {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

// The live captures, oldest first; the last one sees the lines. Guarded by SinkMutex(). A list
// rather than a chain of "previous" pointers: a capture may end before a newer one (another
// thread's), and a chain would then be left pointing at the ended one.
std::vector<TraceCapture*>& Captures() {
  static std::vector<TraceCapture*> captures;
  return captures;
}

bool TraceToStderr() {
  // Read once: the variable is part of how the process was started, not something that
  // changes while it runs.
  static const bool enabled = std::getenv("TESSAVO_TRACE") != nullptr;
  return enabled;
}

} // namespace

void Trace(std::string_view line) {
  std::lock_guard lock(SinkMutex());
  if (!Captures().empty()) Captures().back()->Add(line);
  if (TraceToStderr()) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

void TraceF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string line = FormatV(format, args);
  va_end(args);
  Trace(line);
}

TraceCapture::TraceCapture() {
  std::lock_guard lock(SinkMutex());
  Captures().push_back(this);
}

TraceCapture::~TraceCapture() {
  std::lock_guard lock(SinkMutex());
  auto& captures = Captures();
  const auto self = std::find(captures.begin(), captures.end(), this);
  if (self != captures.begin()) {
    auto& older = (*std::prev(self))->lines_;
    older.insert(older.end(), lines_.begin(), lines_.end());
  }
  captures.erase(self);
}

void TraceCapture::Add(std::string_view line) {
  lines_.emplace_back(line);
}

std::vector<std::string> TraceCapture::Lines() const {
  std::lock_guard lock(SinkMutex());
  return lines_;
}

std::string TraceCapture::Text() const {
  std::lock_guard lock(SinkMutex());
  std::string text;
  for (const auto& line : lines_) text += line;
  return text;
}

void TraceCapture::Clear() {
  std::lock_guard lock(SinkMutex());
  lines_.clear();
}

size_t TraceCapture::Count(std::string_view line) const {
  std::lock_guard lock(SinkMutex());
  return static_cast<size_t>(std::count(lines_.begin(), lines_.end(), line));
}

} // namespace tessavo
