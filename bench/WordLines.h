// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessavo::bench {

// Forty lines of about seventy characters, `words` in an order of their own for each line, so
// that no stretch of a page drawn from them repeats another (two passes over such a page have one
// place to join at). The same lines every run.
inline std::vector<std::string> WordLines(const std::vector<std::string>& words) {
  std::vector<std::string> lines;
  std::uint32_t state = 2027;
  for (int n = 0; n < 40; ++n) {
    std::string line;
    while (line.size() < 70) {
      state = state * 1664525u + 1013904223u;
      line += (line.empty() ? "" : " ") + words[(state >> 8) % words.size()];
    }
    lines.push_back(line);
  }
  return lines;
}

} // namespace tessavo::bench
