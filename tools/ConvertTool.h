// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

namespace KOVA {
struct PicturePixels;
}
namespace tessavo {
class COCREngine;
class SettingsStore;
} // namespace tessavo

// tessavo-convert: picture files in, one recognised document out, without the window.
namespace tessavo::tools {

// Exit status of tessavo-convert.
inline constexpr int kConvertWritten = 0;
inline constexpr int kConvertFailed = 1; // an unforeseen error outside recognition and writing
inline constexpr int kConvertUsage = 2;
inline constexpr int kConvertUnreadablePicture = 3; // nothing is written
inline constexpr int kConvertRecognitionFailed = 4;
inline constexpr int kConvertNotWritten = 5;
inline constexpr int kConvertNotJoined = 6; // two pictures to --join do not overlap; nothing written

struct ConvertToolContext {
  // The program's settings: the interface language and the recognition languages chosen in the
  // window. Null: none stored (English (USA)).
  const SettingsStore* settings = nullptr;
  std::ostream& out; // help and the language list
  std::ostream& err; // progress and errors
  // Recognises the page `picture` in `languages` into `engine`; empty: `engine.Recognize`. Called
  // on the workers' threads, several pages at once. Tests put faults here.
  std::function<void(COCREngine& engine, std::span<const std::int32_t> languages,
                     const KOVA::PicturePixels& picture)>
      recognise = nullptr;
};

// Runs tessavo-convert with `arguments` (without the program name); returns the exit status.
// Throws nothing: every failure is told on `err` and ends in its status.
int RunConvertTool(const std::vector<std::string>& arguments, const ConvertToolContext& context);

} // namespace tessavo::tools
