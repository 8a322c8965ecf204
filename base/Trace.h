// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The one trace sink of the system. Scanner link, scan controller and image operations report
// what happened only through here: one call is one trace line, written exactly as given (callers
// pass the "\r\n" where a trace text ends with it). Lines reach standard error only while the
// environment variable TESSAVO_TRACE is set; a TraceCapture sees every line regardless.
// Thread-safe: the simulated scanner's server threads trace too.
namespace tessavo {

// Writes one trace line (UTF-8) as it stands.
void Trace(std::string_view line);

// printf-style formatting into one trace line.
void TraceF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects every trace line written while it lives, from any thread, in order, for tests and
// diagnostics. Captures nest: the newest live capture sees the lines, and when it ends it hands
// them on to the newest older capture still alive. Captures may end in any order (each thread's
// own, say): one that ends while a newer one lives hands its lines on likewise, and the newer one
// goes on seeing the lines.
class TraceCapture {
public:
  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // A copy of the lines collected so far.
  std::vector<std::string> Lines() const;
  // All lines joined, as they would stand on standard error.
  std::string Text() const;
  // Forgets the lines collected so far.
  void Clear();
  // How many collected lines equal `line` exactly.
  size_t Count(std::string_view line) const;

private:
  friend void Trace(std::string_view line);
  void Add(std::string_view line);
  std::vector<std::string> lines_;
};

} // namespace tessavo
