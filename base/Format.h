// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdarg>
#include <string>

// printf-style formatting into a std::string, whole whatever its length.
namespace tessavo {

// The text `format` makes of the arguments; empty when the format cannot be applied (an
// encoding error).
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same with the arguments as a va_list, which the call leaves unread (it works on a copy).
std::string FormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

} // namespace tessavo
