// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <concepts>
#include <cstddef>
#include <utility>
#include <vector>

namespace tessavo::clean::internal {

// Positions are worked out in signed numbers (they go off the picture's sides) and become
// indices only once known to lie within it.
constexpr std::size_t Index(long i) { return static_cast<std::size_t>(i); }
// The index of (x, y) in rows of `width`.
constexpr std::size_t Offset(long y, long width, long x) {
  return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// A vector indexed by such positions.
template <typename T>
struct Table : std::vector<T> {
  using std::vector<T>::vector;
  Table() = default;
  Table(std::vector<T> values) : std::vector<T>(std::move(values)) {}
  template <std::integral I>
  Table(I count, const T& value) : std::vector<T>(static_cast<std::size_t>(count), value) {}
  template <std::integral I>
  explicit Table(I count) : std::vector<T>(static_cast<std::size_t>(count)) {}
  template <std::integral I>
  T& operator[](I i) { return std::vector<T>::operator[](static_cast<std::size_t>(i)); }
  template <std::integral I>
  const T& operator[](I i) const { return std::vector<T>::operator[](static_cast<std::size_t>(i)); }
};

} // namespace tessavo::clean::internal
