#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tessavo {
class SettingsStore;
}

// tessavo-convert: picture files in, one recognised document out, without the window.
namespace tessavo::tools {

// Exit status of tessavo-convert.
inline constexpr int kConvertWritten = 0;
inline constexpr int kConvertUsage = 2;
inline constexpr int kConvertUnreadablePicture = 3; // nothing is written
inline constexpr int kConvertRecognitionFailed = 4;
inline constexpr int kConvertNotWritten = 5;

struct ConvertToolContext {
  // The program's settings: the interface language and the recognition languages chosen in the
  // window. Null: none stored (English (USA)).
  const SettingsStore* settings = nullptr;
  std::ostream& out; // help and the language list
  std::ostream& err; // progress and errors
};

// Runs tessavo-convert with `arguments` (without the program name); returns the exit status.
int RunConvertTool(const std::vector<std::string>& arguments, const ConvertToolContext& context);

} // namespace tessavo::tools
