// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace KOVA {

class CKOVA;
class CPage;

namespace internal {
struct Access;
struct EngineData;
} // namespace internal

// Straightens the picture of a page. Handle with value semantics; default-built is empty.
class CDeskew {
public:
  CDeskew() = default;

  // Throws CKOVAError (EmptyHandle) when `engine` is empty.
  static CDeskew Create(const CKOVA& engine);

  bool IsEmpty() const noexcept { return !data_; }

  // Finds the skew of the page's text lines (up to 7 degrees either way) and turns the page's
  // picture straight in place; returns the angle in degrees turned counter-clockwise, 0 when the
  // page is straight or its skew cannot be told. A page later turned upright by a quarter turn is
  // straightened again before recognition. Throws CKOVAError: EmptyHandle for an empty deskew
  // object or page; InvalidArgument when the page has no picture.
  double Deskew(CPage& page) const;

private:
  friend struct internal::Access;
  std::shared_ptr<const internal::EngineData> data_;
};

} // namespace KOVA
