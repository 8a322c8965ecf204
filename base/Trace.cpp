#include "base/Trace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tessavo {
namespace {

std::mutex& SinkMutex() {
  static std::mutex mutex;
  return mutex;
}

// Innermost live capture; guarded by SinkMutex().
TraceCapture* g_capture = nullptr;

bool TraceToStderr() {
  // Read once: the variable is part of how the process was started, not something that
  // changes while it runs.
  static const bool enabled = std::getenv("TESSAVO_TRACE") != nullptr;
  return enabled;
}

} // namespace

void Trace(std::string_view line) {
  std::lock_guard lock(SinkMutex());
  if (g_capture != nullptr) g_capture->Add(line);
  if (TraceToStderr()) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
}

void TraceF(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (needed < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(needed) < sizeof small) {
    va_end(again);
    Trace(std::string_view(small, static_cast<size_t>(needed)));
    return;
  }
  std::string large(static_cast<size_t>(needed) + 1, '\0');
  std::vsnprintf(large.data(), large.size(), format, again);
  va_end(again);
  large.resize(static_cast<size_t>(needed));
  Trace(large);
}

TraceCapture::TraceCapture() {
  std::lock_guard lock(SinkMutex());
  previous_ = g_capture;
  g_capture = this;
}

TraceCapture::~TraceCapture() {
  std::lock_guard lock(SinkMutex());
  // Captures are scoped objects, so they end in the reverse order they began.
  g_capture = previous_;
  if (previous_ != nullptr) {
    for (const auto& line : lines_) previous_->lines_.push_back(line);
  }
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
