// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ocr/engine/KovaLanguage.h" // KOVA_LANGUAGE, the engine's recognition languages

// Plain numbers the recognition engine is driven with.
namespace KOVA {

// Languages recognised together at most.
inline constexpr unsigned kMaxRecognitionLanguages = 8;

// The recognition engine of `CPageRecognition::RecognizePage`; 0, the default, is the only one.
using KOVA_ENGINE = int;
inline constexpr KOVA_ENGINE KOVA_ENGINE_DEFAULT = 0;

// An area of a picture in pixels, top-left origin; right and bottom are exclusive.
struct CRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const CRect&) const = default;
};

} // namespace KOVA
