// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/Format.h"

#include <cstdio>

namespace tessavo {

std::string FormatV(const char* format, va_list args) {
  // Most texts are short lines: one pass into the stack, a second only for longer ones.
  char small[256];
  va_list first;
  va_copy(first, args);
  const int needed = std::vsnprintf(small, sizeof small, format, first);
  va_end(first);
  if (needed < 0) return {};
  const auto length = static_cast<std::size_t>(needed);
  if (length < sizeof small) return std::string(small, length);
  std::string text(length + 1, '\0');
  va_list second;
  va_copy(second, args);
  std::vsnprintf(text.data(), text.size(), format, second);
  va_end(second);
  text.resize(length);
  return text;
}

std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

} // namespace tessavo
